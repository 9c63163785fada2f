// A folder with no tier.
#pragma once
