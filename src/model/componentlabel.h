#pragma once

// The two texts a placed component shows beside its symbol.
enum class ComponentLabel { Reference, Value };
