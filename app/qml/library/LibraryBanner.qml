import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A banner of the column: running (neutral), success or warning, its message wrapped in full with
// up to two text actions below it, a close button, and a rule along its bottom edge.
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
    Accessible.role: Accessible.AlertMessage
    Accessible.name: banner.text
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
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        spacing: 6
        LibrarySymbol {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            visible: !banner.running
            name: banner.warning ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
            size: 11
            color: banner.warning ? Tokens.lsWarning : Tokens.lsSuccess
        }
        // The whole message, wrapped: the column is narrow and the message says what to do.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Text {
                objectName: "bannerText"
                Layout.fillWidth: true
                text: banner.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                lineHeight: 1.15
                color: Tokens.lsTextSecondary
            }
            Flow {
                Layout.fillWidth: true
                visible: banner.actionLabel.length > 0 || banner.secondActionLabel.length > 0
                spacing: 12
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
                        Accessible.name: action.modelData.label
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
            }
        }
        CloseIconButton {
            Layout.alignment: Qt.AlignTop
            visible: banner.closable
            help: "关闭"
            onClicked: banner.closeRequested()
        }
    }
}
