// The one way a table of rows is searched: by one field, through a projection.
#pragma once

#include <algorithm>
#include <ranges>

// The row of a table whose field, by projection, holds the value; nullptr for none.
template <std::ranges::contiguous_range Rows, typename Value, typename Projection>
const std::ranges::range_value_t<Rows>* find_row(const Rows& rows, const Value& value,
                                                 Projection projection) {
  const auto found = std::ranges::find(rows, value, projection);
  return found != std::ranges::end(rows) ? &*found : nullptr;
}
