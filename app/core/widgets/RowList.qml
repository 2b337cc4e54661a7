import QtQuick

// A list whose current row shows no highlight. The view still keeps an
// unseen highlight item on its current row and by default glides it to each
// new place and size at 400 px a second, each step a frame: a list narrowed
// by the inspector drew for a second after the slide, rows inserted above
// the current one for longer. So it jumps, and the window stays quiet.
ListView {
    highlightMoveDuration: 0
    highlightResizeDuration: 0
}
