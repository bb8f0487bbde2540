pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell
import Tindrel.Reader

// The reader column: the reader pane of the open article, whose own top bar carries the
// focus-mode switch; a window over a bare database (no reader pane) previews the article's text
// instead.
Rectangle {
    id: reader

    required property LarkspanRootModel model
    // Where the reader's body starts: below the pane's top bar (0 without one).
    readonly property real topBarHeight: (paneLoader.item as ReaderPane)?.topBarHeight ?? 0
    // How far above the bottom edge the reader's own banners reach; 0 while none shows.
    readonly property real bottomBannersTop: (paneLoader.item as ReaderPane)?.bottomBannersTop ?? 0

    color: Tokens.lsBgReader

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Loaded by address: an inline component here would be refused as bound outside its
        // creation context.
        Loader {
            id: paneLoader
            objectName: "readerPaneLoader"
            visible: reader.model.reader !== null
            Layout.fillWidth: true
            Layout.fillHeight: true
            Component.onCompleted: {
                if (reader.model.reader !== null)
                    paneLoader.setSource("qrc:/Tindrel/Reader/ReaderPane.qml",
                                         { pane: reader.model.reader, sanctuary: reader.model.sanctuary,
                                           aiPanel: reader.model.aiPanel, focusMode: reader.model.isFocusMode })
            }
        }
        Binding {
            target: paneLoader.item
            when: paneLoader.item !== null
            property: "focusMode"
            value: reader.model.isFocusMode
        }
        Connections {
            target: paneLoader.item
            ignoreUnknownSignals: true
            function onFocusModeToggleRequested() { reader.model.toggleFocusMode() }
        }

        Flickable {
            id: page
            objectName: "readerPreview"
            visible: reader.model.reader === null && reader.model.hasOpenArticle
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: previewText.implicitHeight + 2 * Tokens.spacingXL * 2
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Connections {
                target: reader.model
                function onOpenArticleChanged() { page.contentY = 0 }
            }

            // A positioner, not a layout: Qt 6.4's layouts lay out again on a move without first
            // dropping children that have gone, so focus mode moving the text right after an
            // article change would lay out the old article's deleted paragraphs.
            Column {
                id: previewText
                x: Math.max(Tokens.spacingXL * 2, (page.width - width) / 2)
                y: Tokens.spacingXL * 2
                width: Math.min(680, page.width - Tokens.spacingXL * 4)
                spacing: Tokens.spacingL

                Text {
                    objectName: "readerTitle"
                    width: previewText.width
                    text: reader.model.openTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.1
                    font.family: Tokens.fontFamily
                    font.pixelSize: 26
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }
                Text {
                    width: previewText.width
                    bottomPadding: Tokens.spacingS
                    text: reader.model.openMeta
                    textFormat: Text.PlainText
                    font.family: Tokens.fontFamily
                    font.pixelSize: Tokens.lsBody.pixelSize
                    color: Tokens.lsTextMuted
                }
                Repeater {
                    model: reader.model.openParagraphs
                    Text {
                        required property string modelData
                        width: previewText.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.3
                        font.family: Tokens.fontFamily
                        font.pixelSize: 16
                        color: Tokens.lsTextPrimary
                    }
                }
            }
        }

        EmptyState {
            objectName: "readerEmpty"
            visible: reader.model.reader === null && !reader.model.hasOpenArticle
            Layout.fillWidth: true
            Layout.fillHeight: true
            headline: "未打开文章"
            detail: "从左侧资料库选择一篇文章开始阅读。"
        }
    }
}
