import QtQuick

// A part that is seldom shown (a banner, a dialog of the window), built the
// first time `shown` is true and kept from then on, so that it costs
// nothing while the window starts. Kept rather than dropped: what it opened
// (a dialog made from its components) outlives a moment of being hidden.
// It takes no room in a layout while not shown.
Loader {
    property bool shown: false
    active: false
    visible: shown
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
