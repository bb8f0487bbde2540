import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The 16 × 16 site mark of a row: the letter tile of the host, or the document symbol for an
// article without a host. The tile's colour comes from the host alone.
Rectangle {
    id: icon

    property string hostKey
    property string letter
    property real hue
    property string tooltip

    implicitWidth: 16
    implicitHeight: 16
    radius: 4
    color: icon.hostKey.length > 0 ? Qt.hsva(icon.hue, 0.45, 0.62, 1) : Tokens.lsSurfaceHover

    Text {
        anchors.centerIn: parent
        visible: icon.hostKey.length > 0
        text: icon.letter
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
