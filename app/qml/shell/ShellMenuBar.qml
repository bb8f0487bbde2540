pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tindrel.Shell

// The window's menus. The three commands of the app post notifications that only the root view
// observes; there is no command for a second main window.
MenuBar {
    id: bar

    required property LarkspanMain main
    signal closeWindowRequested()

    font.family: Tokens.fontFamily
    font.pixelSize: Tokens.lsBody.pixelSize

    background: Rectangle {
        implicitHeight: 28
        color: Tokens.lsBgDrawer
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Tokens.lsBorderSubtle
        }
    }

    delegate: MenuBarItem {
        id: barItem
        objectName: "menuBarTitle"
        Accessible.name: barLabel.plain
        // The bar leaves its open-on-hover mode when a menu closes unless the pointer rests on
        // that menu's title: a menu left with Escape there made the next title the pointer
        // crossed open by itself, and the click meant to open it close it again. The title whose
        // menu is open (or which is picked) takes no hover; the others still switch menus. Once
        // it is left, it takes hover again only after the pointer has left it: a pointer resting
        // there would be a new hover, which opened its menu again over the one the arrows chose.
        property bool pointerStayed: false
        hoverEnabled: !barItem.highlighted && !barItem.pointerStayed
        onHighlightedChanged: {
            if (!barItem.highlighted && pointer.hovered)
                barItem.pointerStayed = true
        }
        HoverHandler {
            id: pointer
            onHoveredChanged: {
                if (!pointer.hovered)
                    barItem.pointerStayed = false
            }
        }
        contentItem: barLabel
        MnemonicLabel {
            id: barLabel
            mnemonicText: barItem.text
            font: barItem.font
            color: Tokens.lsTextPrimary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Tokens.radiusS
            color: barItem.highlighted ? Tokens.lsBgHover : "transparent"
        }
    }

    // F10 opens the first menu, as desktop toolkits do; Alt with a menu's letter opens that one,
    // and the arrows walk the bar from there.
    Shortcut {
        objectName: "menuBarShortcut"
        sequence: "F10"
        onActivated: (bar.itemAt(0) as MenuBarItem).triggered()
    }

    ShellMenu {
        title: bar.main.windowTitle + "(&Q)"
        Action {
            objectName: "settingsAction"
            text: "设置(&S)…"
            shortcut: "Ctrl+,"
            // Without a normal launch the settings have nothing to show.
            enabled: bar.main.normalLaunch
            onTriggered: {
                if (bar.main.root)
                    bar.main.root.showSettings = true
            }
        }
        Action {
            text: "检查更新(&U)…"
            onTriggered: bar.main.postNotification("ls.update.checkForUpdates")
        }
        MenuSeparator {}
        Action {
            text: "退出(&X)"
            shortcut: "Ctrl+Q"
            onTriggered: Qt.quit()
        }
    }

    ShellMenu {
        title: "文件(&F)"
        Action {
            text: "关闭窗口(&C)"
            shortcut: "Ctrl+W"
            onTriggered: bar.closeWindowRequested()
        }
    }

    ShellMenu {
        title: "帮助(&H)"
        Action {
            objectName: "reopenOnboardingAction"
            text: "重新打开首次运行引导(&O)"
            onTriggered: bar.main.postNotification("ls.beta.reopenOnboarding")
        }
        Action {
            objectName: "diagnosticReportAction"
            text: "导出脱敏诊断报告(&D)…"
            onTriggered: bar.main.postNotification("ls.beta.feedback")
        }
        MenuSeparator {}
        Action {
            text: bar.main.helpTitle
            enabled: false
        }
    }
}
