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
        TextField {
            objectName: "secretField_" + secret.label
            Layout.fillWidth: true
            Layout.minimumWidth: 80
            Accessible.name: secret.label
            echoMode: TextInput.Password
            placeholderText: secret.hint.length > 0 ? secret.label + "（留空则保持不变）" : secret.label
            text: secret.value
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            onTextEdited: secret.edited(text)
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
