import QtQuick
import Tindrel.Shell

// The settings window "栖铃 设置", the form inside: it opens wide enough for the folder dialog
// (600 by 400 where the desktop has no dialog of its own) and can be made larger, never smaller
// than 520 by 480. Each showing reloads the form
// from the stores and takes the window's place in the one-panel rule; Esc closes it unless data
// removal holds the cleanup lock, which also keeps the close button from closing it.
Window {
    id: window

    required property var settings   // SettingsPanelModel

    title: window.settings.windowTitle
    width: 660
    height: 600
    minimumWidth: 520
    minimumHeight: 480
    color: Tokens.lsBgApp

    // The controls' default colours follow the appearance.
    ControlPalette {}
    FocusRing {}

    onVisibleChanged: {
        if (window.visible) {
            window.settings.load()
            window.settings.windowShown()
        } else {
            window.settings.windowHidden()
        }
    }
    onClosing: close => close.accepted = window.settings.escapeCloses()

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: if (window.settings.escapeCloses()) window.close()
    }
    // The menu bar lives in the main window; its window commands work here too.
    Shortcut {
        sequence: "Ctrl+W"
        context: Qt.WindowShortcut
        onActivated: window.close()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: Qt.quit()
    }

    Connections {
        target: window.settings
        function onCloseRequested() { window.close() }
    }

    SettingsPanel {
        anchors.fill: parent
        settings: window.settings
    }
}
