import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Calvane

// The welcome pages: the headline, three feature cards on a strip that turns with Next (or the mouse
// wheel over it), and Get started. The language menu switches the interface at once. Finishing is
// the WelcomePageState's; shown over the home page it ends the first start, pushed again from the
// settings it closes the page. The keyboard walks the language, close, the page dots and the main
// button; Enter, Return or Space presses each, and the arrow keys move between the dots.
Item {
    id: page
    objectName: "welcomePage"
    property int routeId: 0
    signal finished()

    readonly property var layout: Ui.centeredLayout(width)
    readonly property real stripWidth: layout.width * 0.88
    readonly property real buttonHeight: Math.max(48, Math.ceil(agMetrics.height) + 32)
    readonly property real bottomPadding: 16
    readonly property real bottomBarSpace: buttonHeight + bottomPadding + 8
    readonly property var features: [
        { icon: "capture", title: "captureScreensOrWindows", body: "featureCaptureBody" },
        { icon: "verifiedUser", title: "pairTrustedDevices", body: "featurePairBody" },
        { icon: "gallerySelected", title: "organizeYourGallery", body: "featureGalleryBody" }
    ]

    WelcomePageState {
        id: welcome
        overlay: page.routeId === 0
        onFinished: {
            page.finished()
            if (page.routeId !== 0) Navigator.popRoute(page.routeId)
        }
    }
    property alias pageState: welcome

    Component.onCompleted: welcome.loadAll()

    TextMetrics { id: agMetrics; font.pixelSize: 22; text: "Ag" }

    function goToWelcomePage(target, alsoScroll) {
        if (!welcome.canGoTo(target) || strip.count === 0) return
        welcome.animating = true
        const from = strip.contentX
        strip.positionViewAtIndex(target, ListView.Center)
        const to = strip.contentX
        strip.contentX = from
        stripAnimation.to = to
        stripAnimation.start()
        const end = Math.max(0, scroller.contentHeight - scroller.height)
        if (alsoScroll && Math.abs(scroller.contentY - end) >= 1) {
            scrollAnimation.to = end
            scrollAnimation.start()
        }
    }

    // A control the keyboard reaches scrolls into sight, clear of the bottom bar.
    function reveal(item) {
        const top = item.mapToItem(column, 0, 0).y - 8
        const bottom = top + item.height + 16
        const shownHeight = scroller.height - page.bottomBarSpace
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top)
        else if (bottom > scroller.contentY + shownHeight)
            scroller.contentY = Math.min(Math.max(0, scroller.contentHeight - scroller.height), bottom - shownHeight)
    }

    NumberAnimation {
        id: stripAnimation
        target: strip
        property: "contentX"
        duration: 700
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
        onStopped: welcome.animating = false
    }
    NumberAnimation {
        id: scrollAnimation
        target: scroller
        property: "contentY"
        duration: 700
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
    }

    PageBackground { anchors.fill: parent }

    // The strip's height: the tallest of the three cards at the strip's width.
    Item {
        visible: false
        Repeater {
            id: measure
            model: page.features
            delegate: WelcomeFeatureCard {
                required property var modelData
                width: page.stripWidth
                title: Tr.text(modelData.title, Tr.revision)
                body: Tr.text(modelData.body, Tr.revision)
            }
        }
    }
    readonly property real stripHeight: {
        let h = 0
        for (let i = 0; i < measure.count; ++i) if (measure.itemAt(i)) h = Math.max(h, measure.itemAt(i).implicitHeight)
        return Math.ceil(h)
    }

    Flickable {
        id: scroller
        objectName: "welcomeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroller.width

            ToolBar {
                id: appBar
                width: parent.width
                height: 56
                background: GradientBackdrop {
                    pageSize: Qt.size(page.width, page.height)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    ComboBox {
                        id: languagePicker
                        objectName: "welcomeLanguagePicker"
                        Layout.preferredWidth: Math.min(260, page.width - 80)
                        flat: true
                        model: welcome.languages
                        currentIndex: {
                            for (let i = 0; i < welcome.languages.length; ++i)
                                if (welcome.languages[i].tag === welcome.selectedTag) return i
                            return -1
                        }
                        readonly property var shownRow: {
                            const tag = welcome.selectedTag !== "" ? welcome.selectedTag : welcome.currentTag
                            for (let i = 0; i < welcome.languages.length; ++i)
                                if (welcome.languages[i].tag === tag) return welcome.languages[i]
                            return { badge: "", name: "" }
                        }
                        ToolTip.visible: hovered && !popup.visible
                        ToolTip.text: Tr.text("language", Tr.revision)
                        Accessible.name: ToolTip.text
                        Accessible.description: shownRow.name
                        FocusRing { cornerRadius: 8 }
                        onActiveFocusChanged: if (activeFocus) page.reveal(this)
                        // Enter and Return open the list as Space does, on the key's release (the box
                        // would take that release as the choice of a row); in the open list they choose.
                        Keys.onPressed: (event) => { event.accepted = languagePicker.opensList(event) }
                        Keys.onReleased: (event) => {
                            event.accepted = languagePicker.opensList(event)
                            if (event.accepted) popup.open()
                        }
                        function opensList(event) {
                            return (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !popup.visible
                        }
                        contentItem: WelcomeLanguageRow {
                            badge: languagePicker.shownRow.badge
                            name: languagePicker.shownRow.name
                            availableWidth: languagePicker.width + 40
                        }
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "welcomeLanguage_" + modelData.tag
                            // The list lives on the overlay, outside the page's mirrored tree.
                            LayoutMirroring.enabled: Tr.rightToLeft
                            LayoutMirroring.childrenInherit: true
                            width: languagePicker.popup.width
                            highlighted: languagePicker.highlightedIndex === index
                            Accessible.name: modelData.name
                            contentItem: WelcomeLanguageRow {
                                badge: modelData.badge
                                name: modelData.name
                                availableWidth: languagePicker.popup.width
                            }
                        }
                        popup.width: Math.max(languagePicker.width, 240)
                        popup.height: Math.min(page.height - 80, 22 * 48)
                        // No row is highlighted when the list opens while the interface follows the device.
                        onActivated: (index) => { if (index >= 0) welcome.selectLanguage(welcome.languages[index].tag) }
                    }
                    Item { Layout.fillWidth: true }
                    ToolButton {
                        id: closeButton
                        objectName: "welcomeClose"
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        enabled: !welcome.finishing
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.text("close", Tr.revision)
                        Accessible.name: ToolTip.text
                        // Inside the button: the bar leaves no margin beside it.
                        FocusRing { cornerRadius: 20; gap: -2 }
                        onActiveFocusChanged: if (activeFocus) page.reveal(this)
                        Keys.onReturnPressed: closeButton.clicked()
                        Keys.onEnterPressed: closeButton.clicked()
                        contentItem: Icon { name: "close"; color: Colors.contentOnSurface }
                        onClicked: welcome.finish()
                    }
                }
            }

            // Four parts spread evenly over the rest of the window, clear of the bottom bar. The gaps
            // take the slack, so the page fits its first-start window (820 x 680) without scrolling.
            ColumnLayout {
                width: parent.width
                height: Math.max(implicitHeight, page.height - appBar.height)
                spacing: 0
                Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
                Label {
                    objectName: "welcomeHeadline"
                    Layout.fillWidth: true
                    Layout.leftMargin: page.layout.leftInset + 24
                    Layout.rightMargin: page.layout.rightInset + 24
                    text: Tr.text("appSubtitle", Tr.revision)
                    textFormat: Text.PlainText
                    font.pixelSize: page.height < 760 ? 28 : 36
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 12 }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: page.layout.leftInset + 24
                    Layout.rightMargin: page.layout.rightInset + 24
                    text: Tr.text("welcomeTagline", Tr.revision)
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    lineHeight: 1.45
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }
                ListView {
                    id: strip
                    objectName: "welcomeStrip"
                    Layout.fillWidth: true
                    Layout.preferredHeight: page.stripHeight
                    orientation: ListView.Horizontal
                    snapMode: ListView.SnapOneItem
                    highlightRangeMode: ListView.StrictlyEnforceRange
                    preferredHighlightBegin: (width - page.stripWidth) / 2
                    preferredHighlightEnd: (width + page.stripWidth) / 2
                    highlightMoveDuration: 0
                    boundsBehavior: Flickable.StopAtBounds
                    model: page.features
                    // Only the user's turns (a drag, Next, a dot, the wheel) choose the page. A strip
                    // that is laid out again (made, resized, mirrored) keeps the state's page: a
                    // mirrored strip is made scrolled to its far end, its last card current.
                    onCurrentIndexChanged: if (moving || welcome.animating) welcome.pageIndex = currentIndex
                    function keepStatePage() {
                        if (!moving && !welcome.animating && count > 0 && currentIndex !== welcome.pageIndex)
                            currentIndex = welcome.pageIndex
                    }
                    onWidthChanged: Qt.callLater(keepStatePage)
                    onCountChanged: Qt.callLater(keepStatePage)
                    onMovementEnded: welcome.pageIndex = currentIndex
                    Connections {
                        target: welcome
                        function onAnimatingChanged() { if (!welcome.animating) welcome.pageIndex = strip.currentIndex }
                    }
                    delegate: WelcomeFeatureCard {
                        required property var modelData
                        width: page.stripWidth
                        height: strip.height
                        icon: modelData.icon
                        title: Tr.text(modelData.title, Tr.revision)
                        body: Tr.text(modelData.body, Tr.revision)
                    }
                }
                Row {
                    objectName: "welcomeDots"
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    Repeater {
                        id: dots
                        model: 3
                        delegate: Rectangle {
                            id: dot
                            required property int index
                            objectName: "welcomeDot" + index
                            readonly property bool current: index === welcome.pageIndex
                            width: current ? 24 : 8
                            height: 8
                            radius: 4
                            color: current ? Colors.primary : Colors.withAlpha(Colors.contentOnSurface, 0.28)
                            Behavior on width { NumberAnimation { duration: 250 } }
                            Behavior on color { ColorAnimation { duration: 250 } }
                            // Each dot is a tab for the keyboard: Tab reaches it, Enter or Space turns to
                            // its page, Left and Right go to the neighbour in the row's own direction and
                            // turn to its page. While the strip turns the arrows wait, as Next does.
                            activeFocusOnTab: true
                            Keys.onReturnPressed: page.goToWelcomePage(dot.index, false)
                            Keys.onEnterPressed: page.goToWelcomePage(dot.index, false)
                            Keys.onSpacePressed: page.goToWelcomePage(dot.index, false)
                            Keys.onLeftPressed: dot.step(LayoutMirroring.enabled ? 1 : -1)
                            Keys.onRightPressed: dot.step(LayoutMirroring.enabled ? -1 : 1)
                            function step(by) {
                                const target = dot.index + by
                                if (welcome.animating || target < 0 || target >= dots.count) return
                                page.goToWelcomePage(target, false)
                                const next = dots.itemAt(target)
                                if (next) next.forceActiveFocus(Qt.TabFocusReason)
                            }
                            onActiveFocusChanged: if (activeFocus) page.reveal(this)
                            FocusRing { cornerRadius: 4; gap: 4 }
                            Accessible.role: Accessible.PageTab
                            Accessible.name: Tr.text(page.features[dot.index].title, Tr.revision)
                            Accessible.checkable: true
                            Accessible.checked: dot.current
                            Accessible.focusable: true
                            Accessible.onPressAction: page.goToWelcomePage(dot.index, false)
                            // A dot is small; its press area reaches half the gap to its neighbours
                            // and well above and below it.
                            MouseArea {
                                anchors.centerIn: parent
                                width: parent.width + 8
                                height: 32
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.goToWelcomePage(dot.index, false)
                            }
                        }
                    }
                }
                Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
                Item { Layout.preferredHeight: page.bottomBarSpace }
            }
        }
    }

    // The wheel turns the cards over the strip, and anywhere on a page that has nothing to scroll;
    // elsewhere it passes on and the page scrolls as usual.
    MouseArea {
        objectName: "welcomeWheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const inStrip = strip.mapFromItem(this, wheel.x, wheel.y)
            const overStrip = strip.contains(inStrip)
            const canScroll = scroller.contentHeight > scroller.height
            const target = welcome.wheelTarget(-wheel.angleDelta.x, -wheel.angleDelta.y, overStrip, canScroll)
            if (target >= 0) {
                page.goToWelcomePage(target, false)
                wheel.accepted = true
            } else {
                wheel.accepted = welcome.animating && (overStrip || !canScroll)
            }
        }
    }

    // The bottom bar over the page's lower edge, fading into the page above it.
    Item {
        id: actionBar
        objectName: "welcomeActionBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: page.buttonHeight + 8 + page.bottomPadding + 24
        readonly property color barColor: Colors.withAlpha(Colors.surface, (Colors.dark ? 234 : 243) / 255)
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Colors.withAlpha(actionBar.barColor, 0) }
                GradientStop { position: 0.5; color: actionBar.barColor }
                GradientStop { position: 1.0; color: actionBar.barColor }
            }
        }
        FilledButton {
            id: mainButton
            objectName: "welcomeMainButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: page.layout.leftInset + 16
            anchors.rightMargin: page.layout.rightInset + 16
            anchors.bottomMargin: page.bottomPadding
            height: page.buttonHeight
            enabled: !welcome.finishing
            text: welcome.lastPage ? Tr.text("getStarted", Tr.revision) : Tr.text("next", Tr.revision)
            Keys.onReturnPressed: mainButton.clicked()
            Keys.onEnterPressed: mainButton.clicked()
            contentItem: Item {
                Label {
                    objectName: welcome.lastPage ? "welcome_get_started" : "welcome_next_page"
                    anchors.centerIn: parent
                    width: parent.width
                    opacity: welcome.finishing ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                    text: mainButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    horizontalAlignment: Text.AlignHCenter
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: mainButton.content
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: welcome.finishing
                    opacity: welcome.finishing ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                }
            }
            onClicked: {
                if (welcome.lastPage) welcome.finish()
                else page.goToWelcomePage(welcome.pageIndex + 1, true)
            }
        }
    }
}
