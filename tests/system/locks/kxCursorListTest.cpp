#include "kxCursorList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Runs the rest of a pass and lists the entries it reaches.
std::vector<std::string> Rest(kxCursorList<std::string>& list)
{
  std::vector<std::string> reached;
  for (; list.HasCurrent(); list.Advance())
    reached.push_back(list.GetCurrent());
  return reached;
}

kxCursorList<std::string> MakeList(const std::vector<std::string>& entries)
{
  kxCursorList<std::string> list;
  for (const auto& entry : entries)
    list.Add(entry);
  return list;
}
} // namespace

// A pass stands on "c" of a b c d when an entry is removed; the pass must go
// on with "c" (or "d" when "c" itself went) and reach every other entry once.
TEST(kxCursorList, RemovalDuringAPassKeepsTheCursorOnTheSameNextEntry)
{
  struct cCase
  {
    std::string mRemoved;
    bool mFound;
    std::vector<std::string> mRest;
  };
  const std::vector<cCase> cases = {
    {"a", true, {"c", "d"}}, {"b", true, {"c", "d"}},  {"c", true, {"d"}},
    {"d", true, {"c"}},      {"x", false, {"c", "d"}},
  };
  for (const cCase& c : cases)
  {
    SCOPED_TRACE(c.mRemoved);
    auto list = MakeList({"a", "b", "c", "d"});
    list.Rewind();
    list.Advance();
    list.Advance();
    EXPECT_EQ(list.Remove(c.mRemoved), c.mFound);
    EXPECT_EQ(Rest(list), c.mRest);
  }
}

TEST(kxCursorList, RemoveTakesOnlyTheFirstEqualEntry)
{
  auto list = MakeList({"a", "b", "a"});
  EXPECT_TRUE(list.Remove("a"));
  EXPECT_EQ(list.GetEntries(), (std::vector<std::string>{"b", "a"}));
}

TEST(kxCursorList, ErasingTheCurrentEntryMovesOnToTheNext)
{
  auto list = MakeList({"a", "b", "c"});
  list.Rewind();
  list.Advance();
  list.EraseCurrent();
  EXPECT_EQ(Rest(list), (std::vector<std::string>{"c"}));
  EXPECT_EQ(list.GetEntries(), (std::vector<std::string>{"a", "c"}));
}
