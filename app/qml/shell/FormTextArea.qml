import QtQuick
import QtQuick.Controls.Basic

// A text area of a form: Tab and Shift+Tab move on to the next or the earlier control, as in any
// form, instead of typing a tab into the text, so that the keyboard is never held in it.
TextArea {
    id: area

    textFormat: TextEdit.PlainText

    function moveOn(forward: bool) {
        area.nextItemInFocusChain(forward).forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    Keys.onTabPressed: event => area.moveOn(!(event.modifiers & Qt.ShiftModifier))
    Keys.onBacktabPressed: area.moveOn(false)
}
