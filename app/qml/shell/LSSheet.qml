pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The in-window sheet card: dims the covered area, centres a card of the tier's width whose
// scrolling content is at most 0.7 of the covered height, and closes on the backdrop, Escape or
// the close button. With bare chrome only the content is drawn above the backdrop.
Item {
    id: sheet

    property string title
    // What a screen reader announces for the sheet; bare sheets without a title name themselves.
    property string accessibleName: sheet.title
    property bool bare: false
    property string tier: "standard"
    default property alias content: holder.data

    signal dismissed()

    readonly property real cardWidth: SheetMetrics.cardWidth(sheet.tier, sheet.width)
    // The most the content is given before it scrolls; a sheet whose content shrinks to fit sets its own.
    property real maxScrollHeight: SheetMetrics.maxCardHeight(sheet.height)

    z: 90

    Accessible.role: Accessible.Dialog
    Accessible.name: sheet.accessibleName

    // A tooltip showing when the sheet opens (a shortcut opened it under a resting pointer) would
    // lie on the card: it goes.
    onVisibleChanged: {
        if (sheet.visible)
            sheet.ToolTip.toolTip.close()
        sheet.counted = sheet.visible
        sheet.reachedHeight = sheet.visible ? sheet.wantedHeight : 0
    }
    // Counted among the shown sheets (SheetMetrics) exactly while it shows.
    property bool counted: false
    onCountedChanged: SheetMetrics.sheetShown(sheet.counted)
    Component.onCompleted: sheet.counted = sheet.visible
    Component.onDestruction: {
        if (sheet.counted)
            SheetMetrics.sheetShown(false)
    }

    // The content's room: all it asks for, up to the limit. The card keeps the tallest it has been
    // while shown, so that a shorter content (a row restored, a search that finds nothing, a
    // shorter tab) leaves the card where it is instead of centring it anew under the pointer.
    readonly property real wantedHeight: sheet.maxScrollHeight < 0 ? holder.implicitHeight
                                                                   : Math.min(holder.implicitHeight, sheet.maxScrollHeight)
    property real reachedHeight: 0
    // False while the content is still being read: the card follows it then (a spinner's room is
    // not a height to keep), and keeps its tallest from what it shows once read.
    property bool contentSettled: true
    onContentSettledChanged: {
        if (sheet.visible)
            sheet.reachedHeight = sheet.wantedHeight
    }
    onWantedHeightChanged: {
        if (sheet.visible)
            sheet.reachedHeight = sheet.contentSettled ? Math.max(sheet.reachedHeight, sheet.wantedHeight)
                                                       : sheet.wantedHeight
    }

    SheetFocusKeeper {
        sheet: sheet
    }

    // Escape closes the sheet wherever the keyboard focus is; the key goes no further.
    AppKeyMonitor {
        kind: AppKeyMonitor.SheetDismiss
        enabled: sheet.visible
        onTriggered: sheet.dismissed()
    }

    Rectangle {
        objectName: "sheetBackdrop"
        anchors.fill: parent
        color: Tokens.lsBgScrim

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.ArrowCursor
            onClicked: sheet.dismissed()
        }
    }

    // A soft shadow under the card, 8 down and blurred about 24.
    Repeater {
        model: sheet.bare ? 0 : 4
        Rectangle {
            required property int index
            x: card.x - (index + 1) * 3
            y: card.y + 8 - (index + 1) * 3 + 2
            width: card.width + 2 * (index + 1) * 3
            height: card.height + 2 * (index + 1) * 3
            radius: 12 + (index + 1) * 3
            color: Tokens.lsBgScrim
            opacity: 0.2 - index * 0.04
        }
    }

    Rectangle {
        id: card
        objectName: "sheetCard"
        anchors.centerIn: parent
        width: sheet.bare ? holder.implicitWidth : sheet.cardWidth
        height: column.implicitHeight
        radius: 12
        color: sheet.bare ? "transparent" : Tokens.lsBgOverlay
        clip: true

        // Clicks inside the card never reach the backdrop.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.ArrowCursor
        }

        Column {
            id: column
            width: parent.width

            Item {
                objectName: "sheetTitleBar"
                visible: !sheet.bare
                width: parent.width
                height: sheet.bare ? 0 : 26 + 24

                Text {
                    objectName: "sheetTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: sheet.title.length > 0
                    text: sheet.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Tokens.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Tokens.lsTextPrimary
                }

                CloseIconButton {
                    id: closeButton
                    objectName: "sheetCloseButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    help: "关闭"
                    onClicked: sheet.dismissed()
                }
            }

            Rectangle {
                visible: !sheet.bare && sheet.title.length > 0
                width: parent.width
                height: 1
                color: Tokens.lsBorderDefault
            }

            ScrollView {
                id: scroll
                width: parent.width
                height: sheet.maxScrollHeight < 0 ? Math.max(sheet.wantedHeight, sheet.reachedHeight)
                                                  : Math.min(Math.max(sheet.wantedHeight, sheet.reachedHeight),
                                                             sheet.maxScrollHeight)
                contentWidth: availableWidth
                // Against the limit, not the height that follows the content: a content that grows
                // would otherwise flash the bar for a moment.
                ScrollBar.vertical.policy: sheet.maxScrollHeight >= 0 && holder.implicitHeight > sheet.maxScrollHeight
                                           ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

                Column {
                    id: holder
                    width: scroll.availableWidth
                }
            }
        }
    }
}
