import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// A short-lived capsule over the reader page: a mark and a message, in the success or warning
// colours.
Rectangle {
    id: banner

    property string message
    property string mark: "✓"
    property bool warning: false

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 14
    radius: height / 2
    color: banner.warning ? Tokens.lsWarningBg : Tokens.lsSuccessBg
    border.width: 1
    border.color: banner.warning ? Tokens.lsWarningBorder : Tokens.lsSuccessBorder
    Accessible.name: banner.message

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Text {
            text: banner.mark
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: banner.warning ? Tokens.lsWarning : Tokens.lsSuccess
        }
        Text {
            text: banner.message
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Tokens.lsTextPrimary
        }
    }
}
