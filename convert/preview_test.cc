#include "convert/preview.h"

#include <gtest/gtest.h>
