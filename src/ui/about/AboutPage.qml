import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Calvane

// The about tab, or the about page pushed on its own in the narrow layout: icon, name, version, the
// maker's link, what the application does, where it runs, and the licences and policies.
PageScaffold {
    id: page
    objectName: "aboutPage"

    AboutPageController { id: about }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        readonly property var layout: Ui.centeredLayout(availableWidth)

        ColumnLayout {
            width: scroll.layout.width
            x: scroll.layout.leftInset
            spacing: 0

            Item { Layout.preferredHeight: 24 }
            Image {
                objectName: "appIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 256
                Layout.preferredHeight: 256
                source: about.iconSource(Screen.devicePixelRatio)
                sourceSize: Qt.size(256 * Screen.devicePixelRatio, 256 * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: Tr.text("appName", Tr.revision)
                textFormat: Text.PlainText
                font.pixelSize: 32
            }
            Label {
                objectName: "aboutVersion"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                visible: about.versionText !== ""
                text: about.versionText
                textFormat: Text.PlainText
            }
            Button {
                objectName: "aboutHomeLink"
                FocusRing { cornerRadius: height / 2 }
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                visible: about.homeShown
                flat: true
                font.capitalization: Font.MixedCase
                text: about.homeLabel
                onClicked: about.openHomePage()
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: Tr.text("aboutDescription", Tr.revision)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "aboutPlatformNote"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: about.platformNote
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Colors.contentOnSurfaceVariant
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.bottomMargin: 24
                spacing: 4
                // Centre the row: Flow has no alignment of its own.
                leftPadding: Math.max(0, (width - licensesButton.width - termsButton.width - privacyButton.width - 8) / 2)
                Button {
                    id: licensesButton
                    objectName: "aboutLicenses"
                    FocusRing { cornerRadius: height / 2 }
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: Tr.text("licenses", Tr.revision)
                    onClicked: Navigator.pushPage("qrc:/qt/qml/Calvane/AboutLicensesPage.qml", { showAppBar: true })
                }
                Button {
                    FocusRing { cornerRadius: height / 2 }
                    id: termsButton
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: Tr.text("termsOfUse", Tr.revision)
                    onClicked: about.openTerms()
                }
                Button {
                    FocusRing { cornerRadius: height / 2 }
                    id: privacyButton
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: Tr.text("privacyPolicy", Tr.revision)
                    onClicked: about.openPrivacy()
                }
            }
        }
    }
}
