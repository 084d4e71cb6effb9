#pragma once

#include <exception>
#include <string>

// Base of every error of the program: a name that tells the kind and a
// description that tells what happened. Thrown by value, caught by reference.
class kxException : public std::exception
{
public:
  kxException(std::string name, std::string description);
  ~kxException() override;

  const char* what() const noexcept override;
  virtual const std::string& GetName() const noexcept;
  virtual const std::string& GetDescription() const noexcept;

private:
  std::string mName;
  std::string mDescription;
};
