import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// A key or token field: hidden input, the stored secret described beside it (never shown), and
// "清除" to empty the stored one at the next save.
ColumnLayout {
    id: secret

    required property string label
    required property string value
    required property string hint

    signal edited(string text)
    signal clearRequested()

    Layout.fillWidth: true
    spacing: 2

    // The field takes what the button beside it leaves, so the two never overlap.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        // A plain input in a frame drawn as the other fields are: the toolkit's text field hides
        // the name of a password field from the desktop's accessibility bus once a screen reader
        // connects, which left every key field unnamed.
        Control {
            id: frame
            Layout.fillWidth: true
            Layout.minimumWidth: 80
            implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
            padding: 6
            leftPadding: 10
            focusPolicy: Qt.NoFocus
            contentItem: TextInput {
                objectName: "secretField_" + secret.label
                Accessible.role: Accessible.EditableText
                Accessible.name: secret.label
                activeFocusOnTab: true
                echoMode: TextInput.Password
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                selectByMouse: true
                text: secret.value
                color: frame.palette.text
                selectionColor: frame.palette.highlight
                selectedTextColor: frame.palette.highlightedText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                onTextEdited: secret.edited(text)

                // The keyboard's ring shows for a focus the keyboard gave, as a text field's does.
                property bool pressedIn: false
                readonly property bool visualFocus: activeFocus && !pressedIn
                onActiveFocusChanged: if (!activeFocus) pressedIn = false
                // Told before the input takes the focus from the press.
                TapHandler { onPressedChanged: if (pressed) parent.pressedIn = true }

                Text {
                    anchors.fill: parent
                    visible: parent.length === 0 && parent.preeditText.length === 0
                    text: secret.hint.length > 0 ? secret.label + "（留空则保持不变）" : secret.label
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: frame.palette.placeholderText
                    font: parent.font
                }
            }
            background: Rectangle {
                color: frame.palette.base
                border.width: frame.contentItem.activeFocus ? 2 : 1
                border.color: frame.contentItem.activeFocus ? frame.palette.highlight : frame.palette.mid
            }
            // The frame's padding gives the focus too, as a text field's does.
            TapHandler {
                onTapped: {
                    frame.contentItem.pressedIn = true
                    frame.contentItem.forceActiveFocus(Qt.MouseFocusReason)
                }
            }
        }
        Button {
            objectName: "secretClear_" + secret.label
            visible: secret.hint.length > 0 && secret.hint !== "将在保存时清除"
            text: "清除"
            Accessible.name: "清除" + secret.label
            Layout.minimumWidth: implicitWidth
            font.family: Tokens.fontFamily
            onClicked: secret.clearRequested()
        }
    }
    SettingsCaption {
        visible: secret.hint.length > 0
        text: secret.label + "：" + secret.hint
    }
}
