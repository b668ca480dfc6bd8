// File: mime/MimeEntityConstructorArgs.h
//
// What the parser hands to every entity it constructs through ParserOptions::CreateEntity: the
// options, the parsed headers of the entity's block, its content type, and whether it is the body
// of a message (top level) rather than a child of a multipart.
#pragma once

#include <memory>
#include <vector>

namespace Missive {

class ContentType;
class Header;
class ParserOptions;

class MimeEntityConstructorArgs {
 public:
  MimeEntityConstructorArgs(std::shared_ptr<Missive::ParserOptions> options, std::shared_ptr<Missive::ContentType> type,
                            const std::vector<std::shared_ptr<Header>>& headers, bool toplevel)
      : Options(std::move(options)), Type(std::move(type)), Headers(&headers), IsTopLevel(toplevel) {}

  std::shared_ptr<Missive::ParserOptions> Options;
  std::shared_ptr<Missive::ContentType> Type;
  const std::vector<std::shared_ptr<Header>>* Headers;
  bool IsTopLevel;
};

}  // namespace Missive
