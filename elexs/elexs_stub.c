#include "elexs.h"
