/*
 * Looks items up among a value's direct children with a linear, case-sensitive scan; both getters
 * use it, so a first match of the wrong kind hides a later one of the right kind.
 */
#include "kxNd2Value.h"

const kxNd2Value* kxNd2Value::Find(const std::string& name) const
{
  for (const kxNd2Value& child : mChildren)
    if (child.mName == name)
      return &child;
  return nullptr;
}

double kxNd2Value::GetNumber(const std::string& name, double fallback) const
{
  const kxNd2Value* child = Find(name);
  return child && child->mKind == cKind::Number ? child->mNumber : fallback;
}

std::string kxNd2Value::GetText(const std::string& name) const
{
  const kxNd2Value* child = Find(name);
  return child && child->mKind == cKind::Text ? child->mText : "";
}
