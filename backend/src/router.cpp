/*
 * Turns route templates into a tree of path segments and finds the row that serves a request. The
 * constructor compiles each template and hangs a pointer to its row on the node where it ends. A
 * match walks the tree depth-first with the decoded segments from split_path, then compiles the
 * winning template again to name and check its parameters. The tree points into `routes_`, so that
 * vector must not change once the tree is built.
 */
#include "router.hpp"

#include <map>

namespace korvi_api {

namespace {

enum class ParamKind { Id, Segment, Rest };

struct Piece {
  bool literal;
  std::string text;  // literal text or parameter name
  ParamKind kind = ParamKind::Id;
};

std::vector<Piece> compile(const std::string& path) {
  std::vector<Piece> out;
  size_t i = 1;
  // The <= lets a trailing slash yield an empty last piece: "/a/" gives "a" and "", just as
  // split_path does.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg.size() > 2 && seg.front() == '{' && seg.back() == '}') {
      std::string name = seg.substr(1, seg.size() - 2);
      ParamKind kind = ParamKind::Id;
      if (name.back() == '*') {
        kind = ParamKind::Rest;
        name.pop_back();
      } else if (auto c = name.find(':'); c != std::string::npos) {
        kind = ParamKind::Segment;
        name = name.substr(0, c);
      }
      out.push_back({false, name, kind});
    } else {
      out.push_back({true, seg});
    }
    i = j + 1;
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

struct Router::Node {
  std::map<std::string, std::unique_ptr<Node>> literal;
  std::unique_ptr<Node> param;
  // Rows ending here, and rows whose last piece takes the rest of the path.
  std::vector<const Route*> here;
  std::vector<const Route*> rest;
};

Router::Router(std::vector<Route> routes) : routes_(std::move(routes)), root_(std::make_unique<Node>()) {
  for (const auto& r : routes_) {
    Node* n = root_.get();
    for (const auto& p : compile(r.path)) {
      if (p.literal) {
        auto& child = n->literal[p.text];
        if (!child) child = std::make_unique<Node>();
        n = child.get();
      } else if (p.kind == ParamKind::Rest) {
        n->rest.push_back(&r);
        n = nullptr;
        break;
      } else {
        // Id and one-segment parameters share a single child whatever their names; match takes the
        // names from the winning row's own template.
        if (!n->param) n->param = std::make_unique<Node>();
        n = n->param.get();
      }
    }
    if (n) n->here.push_back(&r);
  }
}

Router::~Router() = default;

namespace {

// A row with the exact method wins over a "*" row in either order. `mismatch` is set when rows
// exist but none takes the method.
const Route* pick(const std::vector<const Route*>& rows, const std::string& method, bool& mismatch) {
  const Route* any = nullptr;
  for (const Route* r : rows) {
    if (r->method == method) return r;
    if (r->method == "*") any = r;
  }
  if (!any && !rows.empty()) mismatch = true;
  return any;
}

}  // namespace

Match Router::match(const std::string& method, const std::vector<std::string>& segs) const {
  Match m;
  bool mismatch = false;
  // Depth-first: literal child, then parameter child, then rest-of-path rows at this depth.
  std::function<const Route*(const Node*, size_t)> walk = [&](const Node* n, size_t i) -> const Route* {
    if (i == segs.size()) {
      if (const Route* r = pick(n->here, method, mismatch)) return r;
    } else {
      if (auto it = n->literal.find(segs[i]); it != n->literal.end()) {
        if (const Route* r = walk(it->second.get(), i + 1)) return r;
      }
      if (n->param && !segs[i].empty()) {
        if (const Route* r = walk(n->param.get(), i + 1)) return r;
      }
    }
    // Also reached when the segments have run out, so a "{name*}" row matches with an empty rest.
    return pick(n->rest, method, mismatch);
  };
  m.route = walk(root_.get(), 0);
  // A mismatch met on one branch counts only if no other branch found a row.
  if (!m.route) {
    m.method_mismatch = mismatch;
    return m;
  }
  auto pieces = compile(m.route->path);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.literal) continue;
    if (p.kind == ParamKind::Rest) {
      std::string rest;
      // Joins the remaining decoded segments: "a" and "b" become "a/b".
      for (size_t k = i; k < segs.size(); ++k) rest += (k > i ? "/" : "") + segs[k];
      m.params[p.text] = rest;
      break;
    }
    m.params[p.text] = segs[i];
    if (p.kind == ParamKind::Id && !valid_id(segs[i]) && m.bad_param.empty()) m.bad_param = p.text;
  }
  return m;
}

// Splits before decoding, so an escaped slash stays within its segment: "/a%2Fb/c" gives "a/b" and
// "c".
bool split_path(const std::string& raw, std::vector<std::string>& out) {
  out.clear();
  if (raw.empty() || raw[0] != '/') return false;
  size_t i = 1;
  if (raw.size() == 1) return true;
  while (i <= raw.size()) {
    size_t j = raw.find('/', i);
    if (j == std::string::npos) j = raw.size();
    std::string seg;
    for (size_t k = i; k < j; ++k) {
      if (raw[k] == '%') {
        // Both hex digits must lie within this segment, so "/%4" is refused.
        if (k + 2 >= j) return false;
        int hi = hexval(raw[k + 1]), lo = hexval(raw[k + 2]);
        if (hi < 0 || lo < 0) return false;
        seg.push_back(static_cast<char>(hi * 16 + lo));
        k += 2;
      } else {
        seg.push_back(raw[k]);
      }
    }
    out.push_back(std::move(seg));
    i = j + 1;
  }
  return true;
}

}  // namespace korvi_api
