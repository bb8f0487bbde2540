pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// The import record panel's content; the hosting sheet card gives the title "导入记录" and the close
// button. Summary cards over the recent imports of pages, the capture quality per site, the images
// that could not be kept, the recent failure patterns and the copy of the redacted timing report. Its height follows its content, so
// the sheet scrolls it. Reads anew each time it is shown; a failed read says so and offers a retry.
Rectangle {
    id: panel

    required property var diagnostics   // ImportDiagnosticsModel

    readonly property bool loaded: panel.diagnostics.state === "loaded"

    implicitWidth: 560
    implicitHeight: panel.loaded ? content.implicitHeight + 48 : 260
    color: Tokens.lsBgOverlay

    function tint(token: string): color {
        switch (token) {
        case "success": return Tokens.lsSuccess
        case "warning": return Tokens.lsWarning
        case "danger": return Tokens.lsDanger
        case "muted": return Tokens.lsTextMuted
        default: return Tokens.lsTextPrimary
        }
    }

    Component.onCompleted: panel.diagnostics.load()
    onVisibleChanged: if (visible) panel.diagnostics.load()

    BusyIndicator {
        objectName: "diagnosticsLoading"
        anchors.centerIn: parent
        visible: panel.diagnostics.state === "loading"
        running: visible
    }

    ColumnLayout {
        objectName: "diagnosticsFailedState"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: panel.diagnostics.state === "failed"
        spacing: 10
        Label {
            objectName: "diagnosticsFailureText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "加载失败：" + panel.diagnostics.loadErrorText
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Tokens.lsTextSecondary
        }
        Button {
            objectName: "diagnosticsRetryButton"
            Layout.alignment: Qt.AlignHCenter
            text: "重试"
            font.family: Tokens.fontFamily
            font.pixelSize: 12
            onClicked: panel.diagnostics.load()
        }
    }

    component SectionCard: Rectangle {
        id: card
        default property alias content: column.data
        property string title
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight + 24
        color: Tokens.lsBgApp
        radius: 10
        border.width: 1
        border.color: Tokens.lsBorderSubtle
        ColumnLayout {
            id: column
            x: 12; y: 12
            width: parent.width - 24
            spacing: 8
            Label {
                text: card.title
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Tokens.lsTextSecondary
            }
        }
    }

    component Tag: Rectangle {
        id: tagItem
        property string text
        property color tone
        implicitWidth: tagLabel.implicitWidth + 10
        implicitHeight: tagLabel.implicitHeight + 2
        radius: height / 2
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.12)
        Label {
            id: tagLabel
            anchors.centerIn: parent
            text: tagItem.text
            textFormat: Text.PlainText
            font.family: Tokens.fontFamily
            font.pixelSize: 9
            font.weight: Font.Medium
            color: tagItem.tone
        }
    }

    // A host that leaves the height to the panel (the sheet card) scrolls it as a whole; one that
    // gives it a fixed height gets the records scrolling inside.
    Flickable {
        id: scroller
        objectName: "diagnosticsScroller"
        anchors.fill: parent
        visible: panel.loaded
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        FocusInSight { flickable: scroller }

        ColumnLayout {
            id: content
            objectName: "diagnosticsContent"
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 12

            GridLayout {
                objectName: "diagnosticsCards"
                Layout.fillWidth: true
                columns: 5
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: panel.diagnostics.cards
                    delegate: Rectangle {
                        id: statCard
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 10
                        implicitHeight: cardColumn.implicitHeight + 20
                        color: Tokens.lsBgApp
                        radius: 8
                        ColumnLayout {
                            id: cardColumn
                            x: 10; y: 10
                            spacing: 3
                            Label {
                                objectName: "diagnosticsCardValue_" + statCard.modelData.label
                                text: statCard.modelData.value
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 20
                                font.weight: Font.DemiBold
                                color: panel.tint(statCard.modelData.tint)
                            }
                            Label {
                                text: statCard.modelData.label
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 10
                                color: Tokens.lsTextSecondary
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "diagnosticsSuccessLine"
                text: panel.diagnostics.successLine
                textFormat: Text.PlainText
                font.family: Tokens.fontFamily
                font.pixelSize: 10
                color: Tokens.lsTextMuted
            }
            Label {
                objectName: "diagnosticsLostImages"
                Layout.fillWidth: true
                visible: text.length > 0
                text: panel.diagnostics.lostImagesText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Tokens.fontFamily
                font.pixelSize: 11
                color: Tokens.lsTextSecondary
            }
            Label {
                visible: panel.diagnostics.loadError
                text: "刷新失败，下面是上次读到的记录。"
                font.family: Tokens.fontFamily
                font.pixelSize: 10
                color: Tokens.lsDanger
            }

            SectionCard {
                title: "按来源的捕获质量"
                Label {
                    visible: panel.diagnostics.domainRows.length === 0
                    text: "还没有导入记录。导入几篇文章后再来看。"
                    font.family: Tokens.fontFamily
                    font.pixelSize: 11
                    color: Tokens.lsTextMuted
                }
                Repeater {
                    model: panel.diagnostics.domainRows
                    delegate: ColumnLayout {
                        id: domainRow
                        required property var modelData
                        objectName: "diagnosticsDomainRow"
                        Layout.fillWidth: true
                        Layout.topMargin: 2
                        Layout.bottomMargin: 2
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                objectName: "diagnosticsDomainName"
                                Layout.fillWidth: true
                                text: domainRow.modelData.domain
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                font.family: Tokens.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Tokens.lsTextPrimary
                            }
                            Label {
                                text: domainRow.modelData.rateText
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 10
                                color: panel.tint(domainRow.modelData.rateColor)
                            }
                        }
                        RowLayout {
                            spacing: 8
                            Repeater {
                                model: domainRow.modelData.tags
                                delegate: Tag {
                                    required property var modelData
                                    objectName: "diagnosticsDomainTag"
                                    text: modelData.text
                                    tone: panel.tint(modelData.color)
                                }
                            }
                            Label {
                                visible: text.length > 0
                                text: domainRow.modelData.warning
                                textFormat: Text.PlainText
                                font.family: Tokens.fontFamily
                                font.pixelSize: 9
                                color: Tokens.lsTextMuted
                            }
                        }
                    }
                }
            }

            SectionCard {
                objectName: "diagnosticsFailureSection"
                visible: panel.diagnostics.failureRows.length > 0
                title: panel.diagnostics.failureTitle
                Repeater {
                    model: panel.diagnostics.failureRows
                    delegate: RowLayout {
                        id: failureRow
                        required property var modelData
                        objectName: "diagnosticsFailureRow"
                        Accessible.name: failureRow.modelData.domain + " " + failureRow.modelData.reason + " " + failureRow.modelData.countText
                        Layout.fillWidth: true
                        Label {
                            Layout.maximumWidth: 200
                            text: failureRow.modelData.domain
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            color: Tokens.lsTextPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: failureRow.modelData.reason
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: Tokens.fontFamily
                            font.pixelSize: 10
                            color: Tokens.lsTextMuted
                        }
                        Label {
                            text: failureRow.modelData.countText
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            color: Tokens.lsDanger
                        }
                    }
                }
            }

            SectionCard {
                title: "导入耗时校准"
                Label {
                    Layout.fillWidth: true
                    text: "仅在你点击后复制脱敏数值：来源类型、候选数量区间、阶段耗时、预测区间和结果类型。不含域名、标题、URL、正文或 Cookie。"
                    wrapMode: Text.Wrap
                    font.family: Tokens.fontFamily
                    font.pixelSize: 10
                    color: Tokens.lsTextMuted
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "diagnosticsCopyButton"
                        text: "复制脱敏校准数据"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 12
                        onClicked: panel.diagnostics.copyTimingCalibration()
                    }
                    Label {
                        objectName: "diagnosticsCopyStatus"
                        visible: text.length > 0
                        text: panel.diagnostics.timingCopyStatus
                        textFormat: Text.PlainText
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        color: Tokens.lsTextMuted
                    }
                }
            }
        }
    }
}
