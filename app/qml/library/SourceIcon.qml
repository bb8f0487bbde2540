import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The 16 × 16 site mark of a row: the site's icon where one loads (off the interface thread),
// else the letter tile of the host, or the document symbol for an article without a host. The
// tile's colour comes from the host alone.
Rectangle {
    id: icon

    property string hostKey
    property string letter
    property real hue
    property string tooltip
    // "image://siteicon/<host>" where the window serves the host's icon; empty keeps the tile.
    property string iconUrl

    implicitWidth: 16
    implicitHeight: 16
    radius: 4
    color: picture.status === Image.Ready ? "transparent"
         : icon.hostKey.length > 0 ? Qt.hsva(icon.hue, 0.45, 0.62, 1) : Tokens.lsSurfaceHover

    Image {
        id: picture
        anchors.fill: parent
        visible: picture.status === Image.Ready
        asynchronous: true
        cache: true
        sourceSize.width: 32
        sourceSize.height: 32
        source: icon.iconUrl
    }
    Text {
        anchors.centerIn: parent
        visible: icon.hostKey.length > 0 && picture.status !== Image.Ready
        text: icon.letter
        // The row names its source in words.
        Accessible.ignored: true
        textFormat: Text.PlainText
        color: "white"
        font.family: Tokens.fontFamily
        font.pixelSize: 10
        font.bold: true
    }
    LibrarySymbol {
        anchors.centerIn: parent
        visible: icon.hostKey.length === 0
        name: "doc.text"
        size: 11
        color: Tokens.lsTextMuted
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: icon.tooltip
    ToolTip.delay: 600
}
