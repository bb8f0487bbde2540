import QtQuick
import QtQuick.Layouts
import Tindrel.Shell

// A page's illustration: a glyph in a soft accent circle beside a serif title.
RowLayout {
    id: illustration

    property string glyph
    property string title

    spacing: 16
    Rectangle {
        Layout.preferredWidth: 64
        Layout.preferredHeight: 64
        radius: 32
        color: Qt.alpha(Tokens.lsAccent, 0.08)
        Text {
            anchors.centerIn: parent
            text: illustration.glyph
            textFormat: Text.PlainText
            font.pixelSize: 32
            font.weight: Font.Light
            color: Tokens.lsAccent
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        text: illustration.title
        textFormat: Text.PlainText
        font.family: "Noto Serif CJK SC"
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: Tokens.lsTextPrimary
    }
}
