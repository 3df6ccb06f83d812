#include "json/json_handle.h"
