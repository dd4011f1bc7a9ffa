#pragma once

/// Makes the engine ready for works: its folders, the brush library and the list of drafts. Runs once, after the
/// application object exists and before the main window does.
void startEngine(double displayScale);
