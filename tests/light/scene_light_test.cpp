// The light preparation over the whole short: the real room, cubes, lamp and
// rope, simulated and lit at phase times along the camera path.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/arena.h"
#include "core/clock.h"
#include "core/fpmath.h"
#include "platform/headless/headless.h"
#include "render/light_projection.h"
#include "render/paths.h"
#include "render/textures.h"
#include "scene/lamp.h"
#include "scene/scene.h"
#include "scene/sim.h"

namespace {

[[noreturn]] void throw_on_exit(int code) { throw std::runtime_error("plat_exit(" + std::to_string(code) + ")"); }

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// On the room's boundary: inside the box and on one of its six planes.
::testing::AssertionResult on_room_surface(const Vec3& p) {
  const double eps = 2e-3;
  const double lo[3] = {-3, -10, 0}, hi[3] = {10, 8, 20};
  const double c[3] = {p.x, p.y, p.z};
  bool on_plane = false;
  for (int k = 0; k < 3; ++k) {
    if (!(c[k] > lo[k] - eps && c[k] < hi[k] + eps)) {
      return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") outside the room";
    }
    on_plane = on_plane || std::fabs(c[k] - lo[k]) < eps || std::fabs(c[k] - hi[k]) < eps;
  }
  if (!on_plane) return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") off the walls";
  return ::testing::AssertionSuccess();
}

size_t round4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

TEST(SceneLight, PreparationStaysInsideTheRoomAndItsTables) {
  headless_set_exit_handler(throw_on_exit);
  fpmath_round_down();
  scene_init(320, 240);
  show_finished = 0;

  for (int32_t t = 0; t < 189000; t += 3500) {
    SCOPED_TRACE("phase time " + std::to_string(t));
    demo_clock.phase_ms = t;
    sim_step();
    uint8_t* const mark = arena_top;
    paths_update(t);
    light_prepare_frame(&camera);

    // Light bases: the foot point keeps every bump-mapped read in the map.
    for (const RoomQuad& q : room_quads) {
      for (int l = 0; l < 2; ++l) {
        const ptrdiff_t offset = q.light_base[l] - light_map[l];
        ASSERT_GE(offset, 0);
        ASSERT_LE(offset % 256, 63);
        ASSERT_LE(offset / 256, 63);
      }
    }
    // Each wall's table follows its light bases as the lights move.
    for (int32_t w = 0; w < 6; ++w) {
      const RoomQuad& q = room_quads[w];
      const PackedPixel* table = wall_table(w);
      for (int32_t k = 0; k < bump_texel_count; ++k) {
        const uint16_t texel = bump_texels[k];
        ASSERT_EQ(table[k], q.light_base[0][texel] + q.light_base[1][texel]) << "wall " << w << " place " << k;
      }
    }

    size_t expected_bytes = 0;
    for (const SoftCube& cube : cubes) {
      const size_t n = static_cast<size_t>(cube.vertex_count);
      const size_t f = static_cast<size_t>(cube.face_count);
      expected_bytes += 2 * (2 * n * sizeof(Vec3) + round4(n) + round4(f) + f * sizeof(float) + round4(n) +
                             n * sizeof(TexCoord));
      for (int l = 0; l < 2; ++l) {
        const CubeLightProjection& p = cube.light[l];
        int lit = 0;
        for (int32_t v = 0; v < cube.vertex_count; ++v) {
          ASSERT_LE(p.vertex_lit[v], 1);
          if (!p.vertex_lit[v]) continue;
          ++lit;
          ASSERT_TRUE(on_room_surface(p.shadow_points[v])) << "shadow of vertex " << v;
          ASSERT_TRUE(on_room_surface(p.reflect_points[v])) << "reflection of vertex " << v;
        }
        // A light sees part of each cube, never all of it; none while it
        // passes through the cube.
        const Vec3& lp = light_pos[l];
        const bool outside = lp.x < cube.bbox_min[0] || lp.x > cube.bbox_max[0] || lp.y < cube.bbox_min[1] ||
                             lp.y > cube.bbox_max[1] || lp.z < cube.bbox_min[2] || lp.z > cube.bbox_max[2];
        if (outside) {
          EXPECT_GT(lit, 0) << "light " << l;
        }
        EXPECT_LT(lit, cube.vertex_count);
        for (int32_t i = 0; i < cube.face_count; ++i) {
          const MeshFace& face = cube.faces[i];
          const bool all = p.vertex_lit[face.a] && p.vertex_lit[face.b] && p.vertex_lit[face.c];
          ASSERT_EQ(p.face_flags[i], all ? (face.glint ? 2 : 1) : 0) << "face " << i;
          if (p.face_flags[i] == 2) {
            ASSERT_GT(p.glint[i], 0.0f);
            ASSERT_LE(p.glint[i], 50.0f);
          }
        }
        const CubeHighlight& h = cube.highlight[l];
        for (int32_t v = 0; v < cube.vertex_count; ++v) {
          ASSERT_LE(h.facing[v], 1);
          if (!h.facing[v]) continue;
          // Normals are near unit length: texel coordinates stay within 128 +- 128.
          ASSERT_GE(h.uv[v].u, -0.1f * 256);
          ASSERT_LE(h.uv[v].u, 256.1f * 256);
          ASSERT_GE(h.uv[v].v, -0.1f * 256);
          ASSERT_LE(h.uv[v].v, 256.1f * 256);
        }
      }
    }

    for (int32_t k = 0; k < lamp.part_count; ++k) {
      const LatheMesh* mesh = lamp.parts[k].mesh;
      expected_bytes += 2 * static_cast<size_t>(mesh->vertex_count) * sizeof(float);
      for (int l = 0; l < 2; ++l) {
        for (int32_t v = 0; v < mesh->vertex_count; ++v) {
          ASSERT_TRUE(std::isfinite(mesh->aniso[l][v]));
          ASSERT_LE(std::fabs(mesh->aniso[l][v]), 32512.0f * 1.0001f);  // unit tangents
        }
      }
    }
    // Parts 0 and 1 share their mesh: the values are the later part's.
    ASSERT_EQ(lamp.parts[0].mesh, lamp.parts[1].mesh);

    expected_bytes += static_cast<size_t>(lamp.pool.vertex_count) * sizeof(Vec3);
    for (int32_t v = 0; v < lamp.pool.vertex_count; ++v) {
      ASSERT_TRUE(finite(lamp.pool.world_points[v]));
      // The lamp may stray outside the room (its last landing), so only
      // a lamp inside the box is held to the room's surface.
      const Vec3& o = lamp.parts[LAMP_SHADE].frame.origin;
      if (o.x > -3 && o.x < 10 && o.y > -10 && o.y < 8 && o.z > 0 && o.z < 20) {
        ASSERT_TRUE(on_room_surface(lamp.pool.world_points[v])) << "pool vertex " << v;
      }
    }
    if (rope_active) {
      expected_bytes += 2 * static_cast<size_t>(rope.vertex_count) * sizeof(float);
      for (int l = 0; l < 2; ++l) {
        for (int32_t v = 0; v < rope.vertex_count; ++v) ASSERT_TRUE(std::isfinite(rope.aniso[l][v]));
      }
    }
    EXPECT_EQ(static_cast<size_t>(arena_top - mark), expected_bytes);
    arena_top = mark;
  }
  std::fesetround(FE_TONEAREST);
  arena_shutdown();
}

}  // namespace
