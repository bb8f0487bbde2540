pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tindrel.Shell

// Fills the window when the app cannot start normally: a moved bundle, a blocked move or a
// database that cannot be opened.
Rectangle {
    id: message

    required property LarkspanMain main

    color: Tokens.lsBgApp

    // A reason can be far longer than the window (a failed statement quotes its whole SQL): then
    // the headline stays at the top and the reason scrolls, by wheel, bar or keys.
    ScrollView {
        id: scroll
        objectName: "launchScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.implicitHeight + 2 * Tokens.spacingL
        focus: true
        Component.onCompleted: scroll.forceActiveFocus()

        function scrollBy(delta: real): void {
            const flick = scroll.contentItem as Flickable
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY + delta))
        }
        Keys.onPressed: (event) => {
            const page = scroll.availableHeight * 0.9
            const step = {
                [Qt.Key_Down]: 40, [Qt.Key_Up]: -40, [Qt.Key_PageDown]: page, [Qt.Key_PageUp]: -page,
                [Qt.Key_Space]: page, [Qt.Key_End]: Infinity, [Qt.Key_Home]: -Infinity
            }[event.key]
            if (step === undefined || event.modifiers & ~Qt.KeypadModifier) return
            scroll.scrollBy(step)
            event.accepted = true
        }

        ColumnLayout {
            id: column
            x: (scroll.availableWidth - width) / 2
            // Centred while it fits.
            y: Math.max(Tokens.spacingL, (scroll.availableHeight - implicitHeight) / 2)
            width: Math.min(560, scroll.availableWidth - 2 * Tokens.spacingL)
            spacing: message.main.launchSpacing

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: message.main.launchShowsProgress
                running: visible
            }

            Text {
                objectName: "launchHeadline"
                // The window shows nothing else; a plain text is not in the accessible tree, named as
                // one a screen reader reads it.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                text: message.main.launchHeadline
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Tokens.lsHeadline
                color: Tokens.lsTextPrimary
            }

            TextEdit {
                objectName: "launchText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: message.main.launchText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: message.main.launchTextSelectable
                wrapMode: TextEdit.Wrap
                horizontalAlignment: message.main.launchTextCentred ? TextEdit.AlignHCenter : TextEdit.AlignLeft
                font: Tokens.lsCaption
                color: Tokens.lsTextSecondary
                selectionColor: Tokens.lsAccentLink
            }
        }
    }
}
