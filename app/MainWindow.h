#pragma once

class FramelessWidget;

/// The main window; null while there is none. The first call that passes a window stores it.
FramelessWidget *appMainWindow(FramelessWidget *window = nullptr);
