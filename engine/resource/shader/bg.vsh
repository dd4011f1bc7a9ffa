#include "color.vsh"
