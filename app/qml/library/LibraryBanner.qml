import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A one-line banner of the column: running (neutral), success or warning, with up to two text
// actions and a close button, and a rule along its bottom edge.
Rectangle {
    id: banner

    property string text
    property bool running: false
    property bool warning: false
    property string actionLabel
    property string secondActionLabel
    property bool closable: false

    signal actionTriggered()
    signal secondActionTriggered()
    signal closeRequested()

    implicitHeight: row.implicitHeight + 12
    color: banner.running ? Tokens.lsAccentSubtle : (banner.warning ? Tokens.lsWarningBg : Tokens.lsSuccessBg)

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: banner.running ? Tokens.lsBorderDefault : (banner.warning ? Tokens.lsWarningBorder : Tokens.lsSuccessBorder)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6
        LibrarySymbol {
            visible: !banner.running
            name: banner.warning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 11
            color: banner.warning ? Tokens.lsWarning : Tokens.lsSuccess
        }
        Text {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Tokens.fontFamily
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Tokens.lsTextSecondary
        }
        Repeater {
            model: [
                { label: banner.actionLabel, second: false },
                { label: banner.secondActionLabel, second: true }
            ]
            AbstractButton {
                id: action
                required property var modelData
                objectName: action.modelData.second ? "bannerSecondAction" : "bannerAction"
                visible: action.modelData.label.length > 0
                text: action.modelData.label
                contentItem: Text {
                    text: action.text
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Tokens.lsAccent
                }
                background: Item {}
                onClicked: action.modelData.second ? banner.secondActionTriggered() : banner.actionTriggered()
            }
        }
        CloseIconButton {
            visible: banner.closable
            help: "关闭"
            onClicked: banner.closeRequested()
        }
    }
}
