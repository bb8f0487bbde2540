import QtQuick
import Tindrel.Shell

// The diagnostic report sheet as the main window hosts it: centred over a dimmed window.
Item {
    id: sheet

    required property var host   // BetaOnboardingHost

    Rectangle {
        anchors.fill: parent
        color: Tokens.lsBgScrim
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.host.closeFeedback()
        }
    }

    AppKeyMonitor {
        kind: AppKeyMonitor.SheetDismiss
        enabled: sheet.visible && sheet.host.feedback !== null
        onTriggered: sheet.host.closeFeedback()
    }

    // The window it covers takes no keys meanwhile: Tab walks the card's own controls.
    SheetFocusKeeper {
        sheet: card
    }

    BetaFeedbackView {
        id: card
        objectName: "feedbackCard"
        Accessible.role: Accessible.Dialog
        Accessible.name: "脱敏诊断报告"
        anchors.centerIn: parent
        width: 560
        height: Math.min(560, sheet.height - 40)
        visible: sheet.host.feedback !== null
        model: sheet.host.feedback
        onCloseRequested: sheet.host.closeFeedback()
    }
}
