#pragma once

class ChannelMessenger;
class QWidget;

// Registers the four platform plug-ins on the registry, in this order: file
// picker, local notifications, secure storage, URL launcher. The plug-ins
// live as children of the window; dialogs are modal over it.
void registerGeneratedPlugins(ChannelMessenger &registry, QWidget *window);
