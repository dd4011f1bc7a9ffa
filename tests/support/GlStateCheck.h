#pragma once

#include <QStringList>
#include <qopengl.h>

/// Every way in which the current context departs from the state that the engine keeps between two operations, and any
/// pending GL error. `textures` have to filter linearly.
QStringList glStateFaults(std::initializer_list<GLuint> textures = {});
