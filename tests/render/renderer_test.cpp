// The frame renderer's sorting, item collection and mirrors.
#include <cmath>

#include "render_fixture.h"

namespace {

struct Probe {
  RenderItem base;
  int32_t id;
};
std::vector<int32_t> drawn_ids;
void record_draw(RenderItem* item, ScreenVertex*, ScreenVertex*) {
  drawn_ids.push_back(reinterpret_cast<Probe*>(item)->id);
}

Frame identity_camera() { return Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// The camera reflected in the plane through p with unit normal n.
Frame reflected(const Frame& cam, Vec3 p, Vec3 n) {
  auto reflect_dir = [&](Vec3 v) {
    float d = v.x * n.x + v.y * n.y + v.z * n.z;
    return Vec3{v.x - 2 * d * n.x, v.y - 2 * d * n.y, v.z - 2 * d * n.z};
  };
  Vec3 o{cam.origin.x - p.x, cam.origin.y - p.y, cam.origin.z - p.z};
  Vec3 r = reflect_dir(o);
  return Frame{{r.x + p.x, r.y + p.y, r.z + p.z}, reflect_dir(cam.x_axis), reflect_dir(cam.y_axis),
               reflect_dir(cam.z_axis)};
}

}  // namespace

TEST(Buckets, DepthMapsToTwentyFiveAndAHalfBucketsPerUnitAndWraps) {
  fpmath_round_down();
  struct Case {
    float depth;
    int32_t bucket;
  } cases[] = {{0.0f, 0}, {0.039f, 0}, {0.04f, 1}, {1.0f, 25}, {10.0f, 256}, {39.99f, 1023},
               {40.0f, 0}, {-0.01f, 1023}, {-1.0f, 998}, {-2.4f, 962}};
  for (const Case& c : cases) EXPECT_EQ(bucket_index(c.depth), c.bucket) << "depth " << c.depth;
  std::fesetround(FE_TONEAREST);
}

TEST(Buckets, DrawFarToNearAndNewestFirstWithinABucket) {
  fpmath_round_down();
  std::vector<RenderItem*> table(RENDER_BUCKETS, nullptr);
  struct Insert {
    int32_t id;
    float depth;
  } inserts[] = {{0, 1.0f}, {1, 1.01f}, {2, 30.0f}, {3, -0.5f}, {4, 0.01f}, {5, 12.0f}};
  Probe probes[6];
  for (const Insert& in : inserts) {
    probes[in.id] = Probe{{nullptr, record_draw}, in.id};
    bucket_insert(table.data(), &probes[in.id].base, in.depth);
  }
  drawn_ids.clear();
  buckets_draw(table.data(), nullptr, nullptr);
  // -0.5 wraps to bucket 1011 and is drawn first, among the farthest; 1.0 and
  // 1.01 share bucket 25, the later one first.
  EXPECT_EQ(drawn_ids, (std::vector<int32_t>{3, 2, 5, 1, 0, 4}));
  std::fesetround(FE_TONEAREST);
}

TEST_F(SceneTest, LightGlowOnlyBeyondTheNearDistance) {
  struct Case {
    float ahead;  // distance along the view direction
    float near_z;
    bool glow;
  } cases[] = {{2.0f, 1.0f, true}, {0.5f, 1.0f, false}, {-3.0f, 1.0f, false}, {2.0f, 2.5f, false},
               {3.0f, 2.5f, true}};
  for (const Case& c : cases) {
    uint8_t* mark = arena_top;
    Frame cam = camera;
    light_pos[0] = Vec3{cam.origin.x + c.ahead * cam.z_axis.x, cam.origin.y + c.ahead * cam.z_axis.y,
                        cam.origin.z + c.ahead * cam.z_axis.z};
    RenderItem** buckets = render_collect(&cam, c.near_z, nullptr, clip_begin(), clip_end());
    int32_t glows = 0;
    for (RenderItem* it : bucket_items(buckets))
      glows += it->draw == draw_glow && reinterpret_cast<GlowItem*>(it)->texture == light_tex[0];
    EXPECT_EQ(glows, c.glow ? 1 : 0) << "ahead " << c.ahead << " near " << c.near_z;
    arena_top = mark;
  }
}

// The first cube, the rope and one lamp part placed at the world origin
// with one face each on the three vertices verts; the second cube has none,
// and no mirrors are made (mirror_depth 1).
class OneFaceTest : public SceneTest {
 protected:
  MeshFace face{0, 1, 2, 1};
  MeshFace lamp_face{0, 1, 2, 0};
  LatheMesh mesh{};
  LampPart parts[LAMP_PART_COUNT];
  void SetUp() override {
    SceneTest::SetUp();
    cubes[1].face_count = 0;
    for (LampPart& p : parts) p = LampPart{&mesh, Frame{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    lamp.parts = parts;
    lamp.part_count = 1;  // the bulb glow still reads the shade's frame
    mirror_depth = 1;
  }
  void place(Vec3* verts) {
    cubes[0].vertex_count = 3;
    cubes[0].vertices = verts;
    cubes[0].face_count = 1;
    cubes[0].faces = &face;
    mesh.vertex_count = 3;
    mesh.vertices = verts;
    mesh.face_count = 1;
    mesh.faces = &lamp_face;
    rope_active = 1;
    rope.vertex_count = 3;
    rope.vertices = verts;
    rope.face_count = 1;
    rope.faces = &face;
  }
  static std::vector<AnisoFaceItem*> aniso_of(RenderItem** buckets, float* const* owner) {
    std::vector<AnisoFaceItem*> out;
    for (RenderItem* it : bucket_items(buckets)) {
      if (it->draw == draw_aniso_face && reinterpret_cast<AnisoFaceItem*>(it)->aniso == owner)
        out.push_back(reinterpret_cast<AnisoFaceItem*>(it));
    }
    return out;
  }
};

// Cube and lamp faces are kept by vertex a alone; a rope face needs all
// three vertices beyond the view's near distance.
TEST_F(OneFaceTest, FacesAreKeptByTheirVerticesDepth) {
  struct Case {
    float za, zb, zc;
    float near_z;
    int32_t kept_by_a, rope_items;
  } cases[] = {
      {0.5f, 3.0f, 3.0f, 1.0f, 0, 0}, {3.0f, 0.5f, 3.0f, 1.0f, 1, 0}, {3.0f, 3.0f, 0.5f, 1.0f, 1, 0},
      {3.0f, 3.0f, 3.0f, 1.0f, 1, 1}, {1.0f, 3.0f, 3.0f, 1.0f, 0, 0}, {3.0f, 3.0f, 3.0f, 3.0f, 0, 0},
      {3.5f, 3.5f, 3.0f, 3.0f, 1, 0},
  };
  for (const Case& c : cases) {
    Vec3 verts[3] = {{0, 0, c.za}, {1, 0, c.zb}, {0, 1, c.zc}};
    place(verts);
    uint8_t* mark = arena_top;
    Frame cam = identity_camera();
    RenderItem** buckets = render_collect(&cam, c.near_z, nullptr, clip_begin(), clip_end());
    const int32_t lamp_items = static_cast<int32_t>(aniso_of(buckets, mesh.aniso).size());
    const int32_t rope_items = static_cast<int32_t>(aniso_of(buckets, rope.aniso).size());
    EXPECT_EQ(count_items(buckets, draw_cube_face), c.kept_by_a) << c.za << " " << c.zb << " " << c.zc;
    EXPECT_EQ(lamp_items, c.kept_by_a) << c.za << " " << c.zb << " " << c.zc;
    EXPECT_EQ(rope_items, c.rope_items) << c.za << " " << c.zb << " " << c.zc;
    if (c.kept_by_a) {
      // The cube face sorts by vertex a, the lamp face 0.3 nearer.
      EXPECT_NE(buckets[bucket_index(c.za)], nullptr);
      EXPECT_NE(buckets[bucket_index(static_cast<float>(c.za - 0.3))], nullptr);
    }
    arena_top = mark;
  }
}

// Against the view's clip polygon: a face whose corners all lie beyond the
// same edge takes no item; one wholly inside is marked to be drawn without
// the clipper; one across an edge is left to the clipper.
TEST_F(OneFaceTest, FacesOutsideTheClipPolygonTakeNoItemAndInsideOnesNeedNoClipper) {
  // Corners 10 pixels apart: x from the screen's centre to 10 right of it,
  // y from the centre to 10 above it.
  Vec3 verts[3] = {{0, 0, 3}, {30, 0, 3}, {0, 30, 3}};
  place(verts);
  const float cx = viewport.center_x, cy = viewport.center_y;
  struct Case {
    float left, top, right, bottom;
    int32_t items, inside;
  } cases[] = {
      {2, 2, 318, 238, 1, 1},                      // the whole screen
      {cx - 50, cy - 50, cx + 50, cy + 50, 1, 1},  // around the face
      {cx + 20, cy - 50, cx + 50, cy + 50, 0, 0},  // right of it
      {cx - 50, cy - 50, cx + 50, cy - 20, 0, 0},  // above it
      {cx + 5, cy - 50, cx + 50, cy + 50, 1, 0},   // its right part
      {cx - 50, cy - 50, cx + 50, cy - 5, 1, 0},   // its upper part
  };
  for (const Case& c : cases) {
    ScreenVertex clip[4] = {};
    clip[0].x = clip[3].x = c.left;
    clip[1].x = clip[2].x = c.right;
    clip[0].y = clip[1].y = c.top;
    clip[2].y = clip[3].y = c.bottom;
    uint8_t* mark = arena_top;
    Frame cam = identity_camera();
    RenderItem** buckets = render_collect(&cam, 1.0f, nullptr, clip, clip + 4);
    std::vector<uint8_t> inside;
    for (RenderItem* it : bucket_items(buckets)) {
      if (it->draw == draw_cube_face) inside.push_back(reinterpret_cast<CubeFaceItem*>(it)->inside);
    }
    for (float* const* owner : {mesh.aniso, rope.aniso}) {
      for (AnisoFaceItem* it : aniso_of(buckets, owner)) inside.push_back(it->inside);
    }
    const std::string where = std::to_string(c.left) + " " + std::to_string(c.top);
    ASSERT_EQ(inside.size(), 3u * c.items) << where;
    for (uint8_t v : inside) EXPECT_EQ(v, c.inside) << where;
    arena_top = mark;
  }
}

TEST_F(SceneTest, MirroredViewLeavesOutItsOwnerAndMakesNoMirrors) {
  auto items_of = [](RenderItem** buckets, const SoftCube* cube) {
    int32_t n = 0;
    for (RenderItem* it : bucket_items(buckets))
      n += it->draw == draw_cube_face && reinterpret_cast<CubeFaceItem*>(it)->highlight == cube->highlight;
    return n;
  };
  // Each table is counted before its memory is released: the next
  // collection reuses it.
  uint8_t* mark = arena_top;
  RenderItem** direct = render_collect(&camera, 1.0f, nullptr, clip_begin(), clip_end());
  EXPECT_GT(items_of(direct, &cubes[0]), 0);
  EXPECT_GT(items_of(direct, &cubes[1]), 0);
  EXPECT_GT(count_items(direct, draw_mirror), 0);
  const int32_t direct_lamp = count_items(direct, draw_aniso_face);
  EXPECT_GT(direct_lamp, 0);  // the lamp
  arena_top = mark;

  // Behind a mirror the faces turned towards the camera wind the other way,
  // so the mirrored view is compared with one at the same depth that leaves
  // no cube out.
  mirror_depth = 1;
  RenderItem** whole = render_collect(&camera, 1.0f, nullptr, clip_begin(), clip_end());
  const int32_t whole_owner = items_of(whole, &cubes[0]), whole_other = items_of(whole, &cubes[1]);
  EXPECT_GT(whole_owner, 0);
  EXPECT_GT(whole_other, 0);
  arena_top = mark;
  RenderItem** mirrored = render_collect(&camera, 1.0f, &cubes[0], clip_begin(), clip_end());
  EXPECT_EQ(items_of(mirrored, &cubes[0]), 0);
  EXPECT_EQ(items_of(mirrored, &cubes[1]), whole_other);
  EXPECT_EQ(count_items(mirrored, draw_mirror), 0);
  EXPECT_EQ(count_items(mirrored, draw_aniso_face), direct_lamp);
  arena_top = mark;
}

// A cube of half-size 1 around the origin, seen from +x: only its +x side
// (points 0, 2, 4, 6) faces the camera.
class MirrorAddTest : public SceneTest {
 protected:
  float world[8][3];
  Vec3 cam_corners[8];
  Frame cam;
  void place(Vec3 eye) {
    for (int32_t k = 0; k < 8; ++k) {
      world[k][0] = (k & 1) ? -1.0f : 1.0f;
      world[k][1] = (k & 2) ? -1.0f : 1.0f;
      world[k][2] = (k & 4) ? -1.0f : 1.0f;
    }
    Vec3 target{0, 0, 0};
    cam_build(&cam, &eye, &target, 0, zoom);
    for (int32_t k = 0; k < 8; ++k) {
      Vec3 p{world[k][0], world[k][1], world[k][2]};
      frame_apply(&cam_corners[k], &cam, &p);
    }
  }
  std::vector<MirrorItem*> add_sides(RenderItem** table, float near_z) {
    static const int32_t sides[6][4] = {{0, 1, 2, 3}, {0, 2, 4, 6}, {0, 4, 1, 5},
                                        {7, 3, 5, 1}, {7, 5, 6, 4}, {7, 6, 3, 2}};
    for (const auto& s : sides) {
      const float* w[4] = {world[s[0]], world[s[1]], world[s[2]], world[s[3]]};
      const Vec3* c[4] = {&cam_corners[s[0]], &cam_corners[s[1]], &cam_corners[s[2]], &cam_corners[s[3]]};
      mirror_add(table, &cam, near_z, &cubes[0], w, c);
    }
    std::vector<MirrorItem*> out;
    for (RenderItem* it : bucket_items(table)) out.push_back(reinterpret_cast<MirrorItem*>(it));
    return out;
  }
};

TEST_F(MirrorAddTest, OnlyASideFacingTheCameraBecomesAMirror) {
  place(Vec3{6.0f, 0.5f, 0.25f});
  std::vector<RenderItem*> table(RENDER_BUCKETS, nullptr);
  std::vector<MirrorItem*> mirrors = add_sides(table.data(), 1.0f);
  ASSERT_EQ(mirrors.size(), 1u);
  const MirrorItem* m = mirrors[0];
  EXPECT_EQ(m->draw, draw_mirror);
  EXPECT_EQ(m->owner, &cubes[0]);
  // Corners C1, C2, C4, C3 of the side (0, 2, 4, 6).
  EXPECT_EQ(m->corners[0], &cam_corners[0]);
  EXPECT_EQ(m->corners[1], &cam_corners[2]);
  EXPECT_EQ(m->corners[2], &cam_corners[6]);
  EXPECT_EQ(m->corners[3], &cam_corners[4]);
  float zmin = cam_corners[0].z, zmax = cam_corners[0].z;
  for (int32_t k : {2, 4, 6}) zmin = std::fmin(zmin, cam_corners[k].z), zmax = std::fmax(zmax, cam_corners[k].z);
  EXPECT_EQ(m->mirror_near, zmin);
  EXPECT_EQ(table[bucket_index(static_cast<float>(zmax + 0.1))], reinterpret_cast<const RenderItem*>(m));
  // The camera reflected in the plane x = 1.
  EXPECT_NEAR(m->camera.origin.x, -4.0f, 1e-5);
  EXPECT_NEAR(m->camera.origin.y, 0.5f, 1e-5);
  EXPECT_NEAR(m->camera.origin.z, 0.25f, 1e-5);
  const Vec3* axes[3][2] = {{&cam.x_axis, &m->camera.x_axis}, {&cam.y_axis, &m->camera.y_axis},
                            {&cam.z_axis, &m->camera.z_axis}};
  for (auto& a : axes) {
    EXPECT_NEAR(a[1]->x, -a[0]->x, 1e-4);
    EXPECT_NEAR(a[1]->y, a[0]->y, 1e-4);
    EXPECT_NEAR(a[1]->z, a[0]->z, 1e-4);
  }
}

TEST_F(MirrorAddTest, NoMirrorWhenACornerIsNearerThanTheNearDistanceOrTheSideTurnsAway) {
  struct Case {
    Vec3 eye;
    float near_z;
    size_t mirrors;
  } cases[] = {
      {{6.0f, 0.5f, 0.25f}, 4.9f, 1},  // all four corners beyond 4.9
      {{6.0f, 0.5f, 0.25f}, 5.0f, 0},  // the side's corners lie from 4.91 to 5.16: it crosses 5.0
      {{1.0f, 0.0f, 3.0f}, 1.0f, 1},   // in the +x plane: that side is edge-on, only +z faces it
      {{0.5f, 4.0f, 0.5f}, 1.0f, 1},   // only the +y side
      {{4.0f, 4.0f, 0.5f}, 1.0f, 2},   // +x and +y
  };
  place(cases[1].eye);
  EXPECT_LT(std::fmin(cam_corners[0].z, cam_corners[6].z), 5.0f);
  EXPECT_GT(std::fmax(cam_corners[0].z, cam_corners[6].z), 5.0f);
  for (const Case& c : cases) {
    place(c.eye);
    std::vector<RenderItem*> table(RENDER_BUCKETS, nullptr);
    EXPECT_EQ(add_sides(table.data(), c.near_z).size(), c.mirrors)
        << "eye " << c.eye.x << " " << c.eye.y << " " << c.eye.z << " near " << c.near_z;
  }
}

namespace {

// Screen outline of a mirror as draw_mirror builds it in the direct view.
std::vector<Vec3> mirror_outline(const MirrorItem* m) {
  std::vector<Vec3> out;
  for (int32_t k = 3; k >= 0; --k) {
    float x, y;
    shading_project(m->corners[k], &x, &y);
    out.push_back(Vec3{x, y, 0});
  }
  return out;
}

// Largest signed distance of the pixel's sample point (x + 1, y + 1) outside
// the edges of a clockwise convex outline (negative: inside).
float outside_distance(const std::vector<Vec3>& poly, int32_t x, int32_t y) {
  float worst = -1e30f;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Vec3& a = poly[i];
    const Vec3& b = poly[(i + 1) % poly.size()];
    float ex = b.x - a.x, ey = b.y - a.y;
    float len = std::sqrt(ex * ex + ey * ey);
    float d = ((x + 1 - a.x) * ey - (y + 1 - a.y) * ex) / len;
    worst = std::fmax(worst, d);
  }
  return worst;
}

float outline_area(const std::vector<Vec3>& poly) {
  float a = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const Vec3& p = poly[i];
    const Vec3& q = poly[(i + 1) % poly.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a * 0.5f;
}

constexpr PackedPixel MARKER = packed_rgb(255, 0, 255) | (1u << 10);

}  // namespace

TEST_F(SceneTest, MirrorDrawsTheMirroredViewOnlyInsideItsOutline) {
  RenderItem** buckets = render_collect(&camera, 1.0f, nullptr, clip_begin(), clip_end());
  const MirrorItem* best = nullptr;
  float best_area = 0;
  for (RenderItem* it : bucket_items(buckets)) {
    if (it->draw != draw_mirror) continue;
    const MirrorItem* m = reinterpret_cast<const MirrorItem*>(it);
    float area = outline_area(mirror_outline(m));
    if (area > best_area) best = m, best_area = area;
  }
  ASSERT_NE(best, nullptr);
  ASSERT_GT(best_area, 200.0f) << "the starting view shows a mirror of some size";
  std::vector<Vec3> outline = mirror_outline(best);

  fill(MARKER);
  uint8_t* top = arena_top;
  draw_mirror(reinterpret_cast<RenderItem*>(const_cast<MirrorItem*>(best)), clip_begin(), clip_end());
  EXPECT_EQ(arena_top, top);
  EXPECT_EQ(mirror_depth, 0);

  size_t inside = 0, inside_drawn = 0, outside_drawn = 0;
  for (int32_t y = 0; y < viewport.height; ++y) {
    for (int32_t x = 0; x < viewport.width; ++x) {
      float d = outside_distance(outline, x, y);
      bool drawn = pixel(x, y) != MARKER;
      bool on_screen = x >= 1 && y >= 1 && x < viewport.width - 1 && y < viewport.height - 1;
      if (d < -1.0f && on_screen) inside++, inside_drawn += drawn;
      if (d > 1.0f || !on_screen) outside_drawn += drawn;
    }
  }
  EXPECT_EQ(outside_drawn, 0u);
  EXPECT_GT(inside, 0u);
  EXPECT_GE(inside_drawn * 1000, inside * 999) << inside_drawn << " of " << inside;
}

TEST_F(SceneTest, MirrorWhoseOutlineIsClippedAwayDrawsNothing) {
  // Corners beyond the right edge of the screen, in front of the camera.
  float right = (viewport.center_x + 20) * 3.0f;
  Vec3 corners[4] = {{right, 10, 3}, {right + 30, 10, 3}, {right + 30, -10, 3}, {right, -10, 3}};
  MirrorItem item{};
  item.draw = draw_mirror;
  item.camera = camera;
  item.mirror_near = 2.0f;
  for (int32_t k = 0; k < 4; ++k) item.corners[k] = &corners[k];
  item.owner = &cubes[0];

  fill(MARKER);
  uint8_t* top = arena_top;
  draw_mirror(reinterpret_cast<RenderItem*>(&item), clip_begin(), clip_end());
  EXPECT_EQ(arena_top, top);
  EXPECT_EQ(mirror_depth, 0);
  size_t drawn = 0;
  for (size_t i = 0; i < pixel_count(); ++i) drawn += viewport.frame_buffer[i] != MARKER;
  EXPECT_EQ(drawn, 0u);
}

class MirroredViewTest : public SceneTest {
 protected:
  std::vector<PackedPixel> view(const Frame& cam, int32_t depth) {
    fill(0);
    mirror_depth = depth;
    uint8_t* mark = arena_top;
    render_view(&cam, 1.0f, clip_begin(), clip_end(), nullptr);
    arena_top = mark;
    mirror_depth = 0;
    return frame_copy();
  }
  static size_t differing(const std::vector<PackedPixel>& a, const std::vector<PackedPixel>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // The view reflected in the plane x = eye.x + 1, as a mirror there would show it.
  static Frame mirror_of(const Frame& cam) {
    return reflected(cam, Vec3{cam.origin.x + 1, 0, 0}, Vec3{-1, 0, 0});
  }
};

TEST_F(MirroredViewTest, LightPoolDrawsNothingBehindAMirror) {
  Vec3 centre{0, 0, 0};
  for (int32_t i = 0; i < lamp.pool.vertex_count; ++i) {
    centre.x += lamp.pool.world_points[i].x / lamp.pool.vertex_count;
    centre.y += lamp.pool.world_points[i].y / lamp.pool.vertex_count;
    centre.z += lamp.pool.world_points[i].z / lamp.pool.vertex_count;
  }
  Vec3 eye{centre.x + 2.5f, centre.y + 2.0f, centre.z + 3.0f};
  Frame cam;
  cam_build(&cam, &eye, &centre, 0, zoom);
  Frame mirrored = mirror_of(cam);

  std::vector<PackedPixel> direct = view(cam, 0), behind = view(mirrored, 1);
  int32_t faces = lamp.pool.face_count;
  lamp.pool.face_count = 0;
  std::vector<PackedPixel> direct_no_pool = view(cam, 0), behind_no_pool = view(mirrored, 1);
  lamp.pool.face_count = faces;
  EXPECT_GT(differing(direct, direct_no_pool), 100u) << "the pool shows in the direct view";
  EXPECT_EQ(differing(behind, behind_no_pool), 0u);
}

TEST_F(MirroredViewTest, ShadowsOnlyInTheDirectView) {
  // Glint flags (2) become plain lit faces (1), so that only shadows depend
  // on the flags; then all flags off.
  auto set_flags = [&](bool keep_lit) {
    for (int32_t c = 0; c < cube_count; ++c)
      for (int32_t l = 0; l < 2; ++l)
        for (int32_t f = 0; f < cubes[c].face_count; ++f) {
          uint8_t* flag = &cubes[c].light[l].face_flags[f];
          *flag = keep_lit && *flag ? 1 : 0;
        }
  };
  Frame mirrored = mirror_of(camera);
  set_flags(true);
  std::vector<PackedPixel> direct = view(camera, 0), behind = view(mirrored, 1);
  set_flags(false);
  std::vector<PackedPixel> direct_unlit = view(camera, 0), behind_unlit = view(mirrored, 1);
  EXPECT_GT(differing(direct, direct_unlit), 500u) << "shadows show in the direct view";
  EXPECT_EQ(differing(behind, behind_unlit), 0u);
}
