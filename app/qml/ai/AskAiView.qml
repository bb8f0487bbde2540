pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The conversation view: the turn rail, the transcript with its status blocks, and the composer.
// The view model decides what shows; this lays it out and scrolls where it asks.
Item {
    id: askView

    required property var view   // AskAiViewModel
    // Whether the view is on screen: each showing starts afresh (route, conversation, quota).
    property bool shown: true
    readonly property color highlightTone: Qt.rgba(222 / 255, 197 / 255, 141 / 255, 1)

    Component.onCompleted: if (askView.shown) askView.view.appeared()
    onShownChanged: askView.shown ? askView.view.appeared() : askView.view.disappeared()

    // Asked to show the end, the transcript keeps to it while what was added is still laid out (a
    // stored answer's Markdown grows after its row is made) until the reader scrolls or a question
    // is chosen on the rail.
    property bool followsEnd: false

    function scrollToBottom() {
        anchorScroll.stop()
        askView.followsEnd = true
        askView.keepToEnd()
    }
    function keepToEnd() {
        if (askView.followsEnd)
            transcript.contentY = askView.endY()
    }
    function endY(): real { return Math.max(0, transcript.contentHeight - transcript.height) }
    function scrollToAnchor(anchor: string) {
        askView.followsEnd = false
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAt(i)
            if (item && item.objectName === anchor) {
                const y = item.mapToItem(column, 0, 0).y + column.y
                anchorScroll.to = Math.max(0, Math.min(y, transcript.contentHeight - transcript.height))
                anchorScroll.restart()
                return
            }
        }
    }

    Connections {
        target: askView.view
        function onScrollToBottomRequested() { askView.scrollToBottom() }
        function onScrollToAnchorRequested(anchor: string) { askView.scrollToAnchor(anchor) }
        function onFocusQuestionRequested() { composer.field.forceActiveFocus() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AskAiTurnRail {
            visible: askView.view.showTurnRail
            Layout.fillWidth: true
            view: askView.view
        }

        Flickable {
            id: transcript
            objectName: "transcript"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 320
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 34
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            onContentHeightChanged: askView.keepToEnd()
            onHeightChanged: askView.keepToEnd()
            // Moved off the end by anything but the growth of its content: the reader scrolled.
            onContentYChanged: if (askView.followsEnd && transcript.contentY < askView.endY() - 0.5) askView.followsEnd = false
            NumberAnimation on contentY {
                id: anchorScroll
                running: false
                duration: Tokens.reduceMotion ? 0 : 180
                easing.type: Easing.OutQuad
            }

            ColumnLayout {
                id: column
                x: 18
                y: 14
                width: transcript.width - 36
                spacing: 12

                AskAiStatusBlock {
                    objectName: "availabilityBlock"
                    visible: askView.view.showAvailabilityBlock
                    Layout.fillWidth: true
                    title: askView.view.availabilityTitle
                    message: askView.view.availabilityMessage
                    actionLabel: askView.view.availabilityActionLabel
                    actionSymbol: askView.view.availabilityActionSymbol
                    onActionTriggered: askView.view.runAvailabilityAction()
                }
                Rectangle {
                    objectName: "quotaHint"
                    visible: askView.view.quotaHint.length > 0
                    Layout.fillWidth: true
                    implicitHeight: hint.implicitHeight + 12
                    radius: 8
                    color: Qt.rgba(Tokens.lsWarning.r, Tokens.lsWarning.g, Tokens.lsWarning.b, 0.1)
                    Text {
                        id: hint
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        x: 10
                        y: 6
                        text: "ⓘ " + askView.view.quotaHint
                        textFormat: Text.PlainText
                        font: Tokens.lsCaption
                        color: Tokens.lsWarning
                    }
                }
                Item {
                    objectName: "selectedContext"
                    visible: askView.view.hasSelection
                    Layout.fillWidth: true
                    implicitHeight: quoteColumn.implicitHeight
                    ColumnLayout {
                        id: quoteColumn
                        width: parent.width
                        spacing: 6
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "选中的原文"
                            font.family: Tokens.fontFamily
                            font.pixelSize: Tokens.lsCaption.pixelSize
                            font.weight: Font.Medium
                            color: Tokens.lsTextMuted
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: quoted.implicitHeight + 16
                            radius: 8
                            color: Qt.rgba(askView.highlightTone.r, askView.highlightTone.g, askView.highlightTone.b, 0.16)
                            Rectangle {
                                width: 2.5
                                height: parent.height
                                color: Qt.rgba(askView.highlightTone.r, askView.highlightTone.g, askView.highlightTone.b, 0.85)
                            }
                            Text {
                                id: quoted
                                objectName: "askAiSelectedContext"
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                x: 12
                                y: 8
                                width: parent.width - 20
                                text: askView.view.selectedText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: askView.view.selectionLines > 0 ? askView.view.selectionLines : 1000
                                elide: Text.ElideRight
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Tokens.lsBody.pixelSize * 1.3 + 4
                                font: Tokens.lsBody
                                color: Tokens.lsTextPrimary
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "messageList"
                    visible: askView.view.hasMessages
                    Layout.fillWidth: true
                    spacing: 32
                    Repeater {
                        id: rows
                        objectName: "messageRows"
                        model: askView.view.messages
                        AskAiMessageRow {
                            Layout.fillWidth: true
                            bodySize: askView.view.answerBodySize
                            lineSpacing: askView.view.answerLineSpacing
                            onSaveRequested: index => askView.view.saveSnippet(index)
                            onFollowUpChosen: question => askView.view.ask(question)
                        }
                    }
                }

                Text {
                    objectName: "emptyHint"
                    visible: askView.view.showEmptyState
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    text: askView.view.emptyHint
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.lsCaption
                    color: Tokens.lsTextSecondary
                    Accessible.name: askView.view.emptyHint
                }
                ColumnLayout {
                    objectName: "quickStart"
                    visible: askView.view.showEmptyState
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: askView.view.quickStartHeading
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: Tokens.lsCaption.pixelSize
                        font.weight: Font.DemiBold
                        color: Tokens.lsTextMuted
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: askView.view.quickPrompts
                            AbstractButton {
                                id: prompt
                                required property var modelData
                                objectName: "quickStartPrompt"
                                enabled: askView.view.chipsEnabled
                                hoverEnabled: true
                                leftPadding: 10
                                rightPadding: 10
                                topPadding: 5
                                bottomPadding: 5
                                Accessible.name: prompt.modelData.label
                                background: Rectangle {
                                    radius: height / 2
                                    color: prompt.hovered && prompt.enabled ? Tokens.lsBgHover : "transparent"
                                    border.width: 1
                                    border.color: prompt.enabled ? Qt.rgba(Tokens.lsBorderDefault.r, Tokens.lsBorderDefault.g, Tokens.lsBorderDefault.b, 0.85)
                                                                 : Tokens.lsBorderSubtle
                                }
                                contentItem: RowLayout {
                                    spacing: 5
                                    AskAiSymbol {
                                        name: prompt.modelData.icon
                                        size: 11
                                        color: prompt.enabled ? Tokens.lsTextSecondary : Tokens.lsTextMuted
                                    }
                                    Text {
                                        text: prompt.modelData.label
                                        textFormat: Text.PlainText
                                        font: Tokens.lsBody
                                        color: prompt.enabled ? Tokens.lsTextPrimary : Tokens.lsTextMuted
                                    }
                                }
                                onClicked: askView.view.ask(prompt.modelData.question)
                            }
                        }
                    }
                }

                AskAiStreamingRow {
                    Layout.fillWidth: true
                    visible: askView.view.loading
                    view: askView.view
                }

                AskAiStatusBlock {
                    objectName: "errorBlock"
                    visible: askView.view.showError
                    Layout.fillWidth: true
                    tint: Tokens.lsDanger
                    barOpacity: 0.55
                    message: askView.view.errorMessage
                    actionLabel: askView.view.errorActionLabel
                    actionSymbol: askView.view.errorActionSymbol
                    actionProminent: askView.view.errorActionProminent
                    onActionTriggered: askView.view.runErrorAction()
                }
                AskAiStatusBlock {
                    objectName: "unansweredBlock"
                    visible: askView.view.showUnanswered
                    Layout.fillWidth: true
                    tint: Tokens.lsTextMuted
                    symbol: "arrow.clockwise"
                    message: "这个问题还没有回答。"
                    actionLabel: "重试"
                    actionSymbol: "arrow.clockwise"
                    onActionTriggered: askView.view.askUnansweredAgain()
                }
                AskAiStatusBlock {
                    objectName: "truncatedBanner"
                    visible: askView.view.showTruncatedBanner
                    Layout.fillWidth: true
                    tint: Tokens.lsWarning
                    barOpacity: 0.7
                    message: "回答可能不完整（达到长度上限）"
                    actionLabel: "继续"
                    actionSymbol: "arrow.forward"
                    onActionTriggered: askView.view.ask("继续")
                }
                Text {
                    objectName: "notice"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    visible: askView.view.notice.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 2
                    Layout.rightMargin: 2
                    text: askView.view.notice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Tokens.lsCaption
                    color: Tokens.lsTextMuted
                }
                Item {
                    objectName: "askAiBottom"
                    Layout.fillWidth: true
                    implicitHeight: 1
                }
            }
        }

        AskAiComposer {
            id: composer
            Layout.fillWidth: true
            view: askView.view
        }
    }
}
