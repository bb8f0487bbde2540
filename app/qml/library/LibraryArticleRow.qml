pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// One row of the library list: check box, site mark, title and the marks under it. Every text and
// flag comes from the list model; clicks go back to it with the held modifiers.
Item {
    id: row

    required property var library
    required property var articleId
    required property string title
    required property string hostKey
    required property string tileLetter
    required property real tileHue
    required property string iconTooltip
    required property var sourceLabel
    required property var weChatGroupBadge
    required property bool importBadge
    required property string importBadgeReason
    required property string siteIconUrl
    required property string sectionHeading
    required property var highlightLabel
    required property var progressLabel
    required property var topicLabel
    required property string hoverReason
    required property bool checked
    required property bool isOpen

    property bool anySelected: false

    signal contextMenuRequested(var id, real x, real y)

    component RowMark: Text {
        property var mark
        property bool strong: false
        visible: mark !== undefined && mark !== null
        text: mark ?? ""
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 10
        font.weight: strong ? Font.Medium : Font.Normal
        color: strong ? Tokens.lsTextSecondary : Tokens.lsTextMuted
    }

    readonly property real headingHeight: heading.visible ? heading.implicitHeight : 0

    implicitHeight: row.headingHeight + content.implicitHeight + 14
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title
    // What the row shows under its title, as it reads there.
    Accessible.description: row.marksSaid(row.importBadge, row.weChatGroupBadge, row.sourceLabel, row.topicLabel,
                                          row.highlightLabel, row.progressLabel)

    function marksSaid(incomplete: bool, group: var, source: var, topic: var, highlights: var, progress: var): string {
        let said = incomplete ? "导入不完整" : ""
        const add = mark => {
            if (mark !== undefined && mark !== null && mark !== "")
                said += (said.length > 0 ? "，" : "") + mark
        }
        if (group !== undefined && group !== null)
            add("微信群导入：" + group)
        add(source)
        add(topic)
        add(highlights)
        add(progress)
        return said
    }

    // The title of the section this row opens; pressing an open low-recommendation group's title
    // folds it again.
    Text {
        id: heading
        objectName: "sectionHeading"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        visible: row.sectionHeading.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        leftPadding: 14
        topPadding: 8
        bottomPadding: 4
        text: row.sectionHeading
        textFormat: Text.PlainText
        font.family: Tokens.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Tokens.lsTextSecondary
        TapHandler {
            enabled: row.library.showsRecommendationSections && row.sectionHeading !== "高度推荐"
            onTapped: row.library.lowRecommendationExpanded = false
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: row.headingHeight
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: Tokens.radiusS
        color: row.isOpen ? Tokens.lsBgSelected : (hover.hovered ? Tokens.lsBgHover : "transparent")
    }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hover.hovered && row.reasonTip === null)
                row.reasonTip = reasonTipComponent.createObject(row)
            else if (!hover.hovered && row.reasonTip !== null) {
                row.reasonTip.destroy()
                row.reasonTip = null
            }
        }
    }
    // Beside the row, past the column's edge: above it, the shared tooltip would cover the rows,
    // tabs and search field the reason is about, and not while a sheet shows: it would lie on its
    // card. Made only while the pointer is on the row, so that a tab switch or a new order does not
    // lay out a reason for every row it shows.
    property ToolTip reasonTip: null
    Component {
        id: reasonTipComponent
        ToolTip {
            id: reasonTip
            objectName: "recommendationReason"
            visible: hover.hovered && row.hoverReason.length > 0 && SheetMetrics.shownSheets === 0
            text: row.hoverReason
            delay: 800
            x: row.width + 8
            y: Math.max(0, (row.height - height) / 2)
            contentItem: Text {
                text: reasonTip.text
                textFormat: Text.PlainText
                font: reasonTip.font
                wrapMode: Text.Wrap
                color: reasonTip.palette.toolTipText
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        anchors.topMargin: row.headingHeight
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.contextMenuRequested(row.articleId, mouse.x, mouse.y)
            else
                row.library.clickRow(row.articleId, mouse.modifiers)
        }
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 7 + row.headingHeight
        anchors.leftMargin: 8
        anchors.rightMargin: 10
        spacing: 6

        AbstractButton {
            objectName: "rowCheckbox"
            // The list is one stop of the Tab key; its rows are chosen with the arrows.
            focusPolicy: Qt.NoFocus
            Layout.alignment: Qt.AlignTop
            implicitWidth: 18
            implicitHeight: 18
            opacity: row.checked || hover.hovered || row.anySelected ? 1 : 0.02
            Accessible.name: row.checked ? "取消选择" : "选择文章"
            ToolTip.visible: hovered
            ToolTip.text: row.checked ? "取消选择" : "选择文章"
            contentItem: LibrarySymbol {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                name: row.checked ? "checkmark.square.fill" : "square"
                size: 14
                color: row.checked ? Tokens.lsAccent : Tokens.lsTextMuted
            }
            background: Item {}
            // The click's own modifiers decide (Shift extends a range), so a mouse area takes it.
            MouseArea {
                anchors.fill: parent
                onClicked: mouse => row.library.clickCheckbox(row.articleId, mouse.modifiers)
            }
        }

        SourceIcon {
            Layout.alignment: Qt.AlignTop
            hostKey: row.hostKey
            letter: row.tileLetter
            hue: row.tileHue
            tooltip: row.iconTooltip
            iconUrl: row.siteIconUrl
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Tokens.fontFamily
                font.pixelSize: 13
                font.weight: row.isOpen ? Font.Medium : Font.Normal
                color: Tokens.lsTextPrimary
            }

            RowLayout {
                spacing: 6
                Layout.fillWidth: true

                Rectangle {
                    objectName: "importBadge"
                    visible: row.importBadge
                    implicitWidth: badgeText.implicitWidth + 10
                    implicitHeight: badgeText.implicitHeight + 2
                    radius: height / 2
                    color: Tokens.lsReviewItemBg
                    ToolTip.visible: badgeHover.hovered
                    ToolTip.text: row.importBadgeReason
                    HoverHandler { id: badgeHover }
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: "导入不完整"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Tokens.lsImportReview
                    }
                }
                AbstractButton {
                    objectName: "importBadgeRemove"
                    // Inside the list's one Tab stop: the keyboard removes through the row's menu.
                    focusPolicy: Qt.NoFocus
                    visible: row.importBadge
                    Accessible.name: "移除这篇导入不完整的文章"
                    ToolTip.visible: hovered
                    ToolTip.text: "移除这篇导入不完整的文章"
                    contentItem: Text {
                        text: "移除"
                        font.family: Tokens.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: Tokens.lsTextMuted
                    }
                    background: Item {}
                    onClicked: row.library.removeArticles([row.articleId])
                }
                // The group's name and the source label are the marks of any length: they elide
                // where the row is short of room, and the short marks after them keep theirs.
                Rectangle {
                    id: groupBadge
                    objectName: "weChatGroupBadge"
                    visible: row.weChatGroupBadge !== undefined && row.weChatGroupBadge !== null
                    // Of the name's own width, not of its elided one, so that it grows back.
                    implicitWidth: groupSymbol.width + groupRow.spacing + groupName.implicitWidth + 10
                    implicitHeight: groupRow.implicitHeight + 2
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    radius: height / 2
                    color: Tokens.lsAccentSubtle
                    ToolTip.visible: groupHover.hovered
                    ToolTip.text: "微信群导入：" + (row.weChatGroupBadge ?? "")
                    HoverHandler { id: groupHover }
                    Row {
                        id: groupRow
                        anchors.centerIn: parent
                        spacing: 2
                        LibrarySymbol {
                            id: groupSymbol
                            name: "person.2.fill"
                            size: 8
                            color: Tokens.lsTextSecondary
                        }
                        Text {
                            id: groupName
                            width: Math.min(implicitWidth, groupBadge.width - 10 - groupSymbol.width - groupRow.spacing)
                            elide: Text.ElideRight
                            text: row.weChatGroupBadge ?? ""
                            textFormat: Text.PlainText
                            font.family: Tokens.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: Tokens.lsTextSecondary
                        }
                    }
                }
                // Each its own item: a list of them as a repeater's model was made again, its
                // texts with it, whenever one label changed or a row read its article anew.
                RowMark {
                    objectName: "rowSourceLabel"
                    mark: row.sourceLabel
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                }
                RowMark { mark: row.topicLabel; strong: true }
                RowMark { mark: row.highlightLabel }
                RowMark { mark: row.progressLabel }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
