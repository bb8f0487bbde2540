import QtQuick
import Tindrel.Shell

// The onboarding card as the main window hosts it: centred over a dimmed window, modal. Clicking
// beside it or pressing Escape dismisses the tour, which counts as skipping it.
Item {
    id: sheet

    required property var host   // BetaOnboardingHost

    Rectangle {
        anchors.fill: parent
        color: Tokens.lsBgScrim
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.host.dismissOnboarding()
        }
    }

    AppKeyMonitor {
        kind: AppKeyMonitor.SheetDismiss
        enabled: sheet.visible && sheet.host.onboarding !== null
        onTriggered: sheet.host.dismissOnboarding()
    }

    // The library it covers takes no keys meanwhile: Tab walks the card's own controls.
    SheetFocusKeeper {
        sheet: card
    }

    BetaOnboardingView {
        id: card
        objectName: "onboardingCard"
        Accessible.role: Accessible.Dialog
        Accessible.name: "欢迎使用栖铃"
        anchors.centerIn: parent
        width: 820
        height: 560
        visible: sheet.host.onboarding !== null
        model: sheet.host.onboarding
        chromeSetup: sheet.host.chromeSetup
    }
}
