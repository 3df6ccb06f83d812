#include <gtest/gtest.h>

#include "json/json_document.h"
