// Low reaches up to high: the checker names this line.
#pragma once
#include "high/high.h"
