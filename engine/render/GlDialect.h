#pragma once

enum class GlDialect { Es, Desktop };

/// Makes every context of the process a version 3.0 context of that dialect, all sharing their resources.
/// Has to be called before the application object is created.
void requestGlDialect(GlDialect dialect);
