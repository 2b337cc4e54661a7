import QtQuick
import Marrowby.State
import Marrowby.Posts
import Marrowby.Widgets

// A post row's thumbnail: the post's first photo.
MediaThumb {
    // Given by the row once made.
    property PostRowState rowState: null

    objectName: "rowThumb"
    brief: rowState ? rowState.firstMedia || null : null
    baseUrl: AppState.settingsProvider.serverUrl
    size: 56
    radius: 10
}
