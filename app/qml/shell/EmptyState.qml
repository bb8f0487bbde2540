pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// A quiet, centred note for a place that has nothing to show yet.
Item {
    id: empty

    property string headline
    property string detail

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(400, empty.width - 2 * Tokens.spacingXL)
        spacing: Tokens.spacingS

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: empty.headline
            // A plain text is not in the accessible tree: named as one, a screen reader reads it.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            font: Tokens.lsHeadline
            color: Tokens.lsTextPrimary
        }
        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            text: empty.detail
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            lineHeight: 1.3
            font.family: Tokens.fontFamily
            font.pixelSize: Tokens.lsBody.pixelSize
            color: Tokens.lsTextSecondary
        }
    }
}
