/*
 * Defines the shared settings object, whose constant defaults are in place before any code runs.
 */
#include "settings.h"

Settings settings;
