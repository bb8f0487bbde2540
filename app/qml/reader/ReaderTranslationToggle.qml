pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// How an English article is shown: the original, the translation, or both paragraph by
// paragraph; while the translation is still coming, a short notice instead. (Its id is not
// "toggle": inside a segment that name is the button's own toggle() method.)
Item {
    id: translationToggle

    required property ReaderPaneModel pane
    readonly property int modeIndex: translationToggle.pane ? translationToggle.pane.translationModeIndex : 0

    implicitWidth: translationToggle.pane.showsTranslationPicker ? 200 : notice.implicitWidth
    implicitHeight: 26

    Text {
        id: notice
        anchors.centerIn: parent
        visible: !translationToggle.pane.showsTranslationPicker
        text: "AI 翻译中…"
        font: Tokens.lsCaption
        color: Tokens.lsTextMuted
    }

    Rectangle {
        anchors.fill: parent
        visible: translationToggle.pane.showsTranslationPicker
        radius: 6
        color: Tokens.lsAccentSubtle

        RowLayout {
            anchors.fill: parent
            anchors.margins: 2
            spacing: 2

            Repeater {
                model: ["原文", "译文", "对照"]

                AbstractButton {
                    id: segment
                    required property string modelData
                    required property int index
                    objectName: "translationSegment" + segment.index
                    Accessible.name: segment.modelData
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    checked: translationToggle.modeIndex === segment.index
                    onClicked: translationToggle.pane.translationModeIndex = segment.index
                    background: Rectangle {
                        radius: 5
                        color: segment.checked ? Tokens.lsBgElevated : "transparent"
                    }
                    contentItem: Text {
                        text: segment.modelData
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        color: segment.checked ? Tokens.lsTextPrimary : Tokens.lsTextSecondary
                    }
                }
            }
        }
    }
}
