#include "engine/render/Renderer.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/Gizmos.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Startup.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/DirectionalLight.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/Meshes.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Sprites.h"

namespace engine {
namespace {

// 1024 texels across the part of the view within the shadow distance (40 m by default): a few
// centimetres a texel, enough for fighters and balls with the filtered lookup. Clearing and
// filling the map is a fixed cost per frame on a software rasteriser, which is why it is not
// larger; the medium preset halves it and the distance it covers.
int ShadowSizeFor(RenderQuality q) { return q == RenderQuality::High ? 1024 : 512; }
constexpr float kMediumShadowDistance = 25.0f;
// Casters this far outside the camera's shadow volume (towards the light) still cast into it.
constexpr float kCasterMargin = 30.0f;
constexpr int kMeshCount = 5;
// Round shapes narrower than this on screen (their bounding sphere's width) are drawn with the
// coarse mesh: its 12 slices keep the outline within half a pixel of a circle this wide.
constexpr float kCoarseBelowPixels = 24.0f;
// Round casters thinner than this across, in shadow-map texels, go into the map as the thin mesh.
constexpr float kThinBelowTexels = 6.0f;

// Lighting is worked out per vertex and only the shadow per pixel: a software rasteriser pays
// for every instruction of the fragment shader over the whole ground, and the procedural shapes
// are tessellated finely enough for smooth per-vertex light.
//
// Meshes are drawn instanced: what differs between two boxes (their matrices, colour, whether
// they take shadows) comes per instance, so every run of the same shape is one draw call.
const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;      // 2..5
layout(location = 6) in mat3 iNormalMat;  // 6..8
layout(location = 9) in vec4 iColor;
layout(location = 10) in float iShadowOn;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;     // the way the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
out vec3 vAmbient;          // what the light cannot shadow
out vec3 vDirect;           // diffuse and highlight, dimmed in shadow
out vec3 vLight;           // shadow-map coordinates, 0..1 (the light's view is orthographic)
out float vAlpha;
flat out float vShadowOn;
void main() {
    vec4 w = iModel * vec4(aPos, 1.0);
    vec3 n = normalize(iNormalMat * aNormal);
    vec4 uColor = iColor;
    vAlpha = iColor.a;
    vShadowOn = iShadowOn;
    vec3 toLight = -uLightDir;
    float diffuse = max(dot(n, toLight), 0.0);
    vec3 h = normalize(toLight + normalize(uCameraPos - w.xyz));
    float highlight = pow(max(dot(n, h), 0.0), 48.0) * 0.15 * step(0.0001, diffuse);
    vAmbient = uColor.rgb * uAmbient;
    vDirect = (uColor.rgb * diffuse + highlight) * uLightColor;
    vLight = (uLightViewProj * w).xyz;
    gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(#version 330 core
in vec3 vAmbient;
in vec3 vDirect;
in vec3 vLight;
in float vAlpha;
flat in float vShadowOn;
uniform float uShadowStrength;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;
void main() {
    // One linear-filtered compare: the sampler blends the four nearest texels' results, which
    // softens the edge by a texel at a quarter of the cost of four taps. No branches: a software
    // rasteriser shades every pixel of a block down both sides of one. Beyond the map's edges
    // its border (the far depth) reads as lit, and the depth compared is clamped to the far
    // plane, which lies behind every receiver.
    float shadow = texture(uShadowMap, vec3(vLight.xy, vLight.z - 0.0015));
    float lit = mix(1.0, shadow, uShadowStrength * vShadowOn);
    fragColor = vec4(vAmbient + vDirect * lit, vAlpha);
}
)";

// Without a shadow map (the low preset, or no light that casts): the same light, no lookup.
const char* kLitUnshadowedFs = R"(#version 330 core
in vec3 vAmbient;
in vec3 vDirect;
in vec3 vLight;
in float vAlpha;
flat in float vShadowOn;
out vec4 fragColor;
void main() { fragColor = vec4(vAmbient + vDirect, vAlpha); }
)";

const char* kDepthVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 iModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (iModel * vec4(aPos, 1.0)); }
)";

const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// Lines, sprites, particles and overlay lines: one vertex format, one shader.
const char* kDynVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

const char* kDynFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

// The scaled scene stretched over the window: a rectangle of two triangles (a strip of four
// corners made from the vertex number) that covers it. A software rasteriser runs a plain
// texture copy onto a rectangle on its fast path, where glBlitFramebuffer with a linear filter
// cost as much as drawing the scene.
const char* kStretchVs = R"(#version 330 core
out vec2 vUv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kStretchFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = texture(uScene, vUv); }
)";

// The same with a colour transform; its own program, so that the plain copy keeps the fast path.
const char* kStretchTintFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
uniform vec3 uMul;
uniform vec3 uAdd;
out vec4 fragColor;
void main() {
    vec4 c = texture(uScene, vUv);
    fragColor = vec4(c.rgb * uMul + uAdd, c.a);
}
)";

struct DynVertex {
    float x, y, z;
    float u, v;
    std::uint8_t r, g, b, a;
};
static_assert(sizeof(DynVertex) == 24);

std::uint8_t ToByte(float v) {
    return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f));
}

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
};

// What one drawn mesh needs beyond its shape, as the instanced attributes take it.
struct MeshInstance {
    float model[16];
    float normal[9];
    float color[4];
    float shadowOn;
};
static_assert(sizeof(MeshInstance) == 30 * sizeof(float));

struct Program {
    GLuint id = 0;
    GLint Uniform(const char* name) const { return glGetUniformLocation(id, name); }
};

bool Link(Program& p, const char* vs, const char* fs, std::string* error) {
    p.id = ProgramCache::Link(vs, fs, error);
    return p.id != 0;
}

// Upper 3x3 of the inverse transpose: normals stay perpendicular under non-uniform scale.
void NormalMatrix(const Matrix4x4& model, float out[9]) {
    Matrix4x4 inv = model.Inverse();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[c * 3 + r] = inv.m[r][c];
}

// Radius of the sphere around each unit shape, about its centre.
float BoundingRadius(PrimitiveMesh mesh) {
    switch (mesh) {
        case PrimitiveMesh::Box:
            return 0.8661f;  // half the diagonal of the unit cube
        case PrimitiveMesh::Sphere:
            return 0.5f;
        case PrimitiveMesh::Capsule:
        case PrimitiveMesh::Cylinder:
            return 1.1181f;  // corner of a 1 x 2 cylinder
        case PrimitiveMesh::Plane:
            return 7.0711f;  // corner of the 10 x 10 square
    }
    return 10.0f;
}

// The six planes (a, b, c, d with a x + b y + c z + d >= 0 inside) of a view-projection's clip
// volume, for culling whole meshes before they cost any vertex work.
struct Frustum {
    float p[6][4];
    explicit Frustum(const Matrix4x4& vp) {
        for (int i = 0; i < 3; ++i)
            for (int sign = -1; sign <= 1; sign += 2) {
                float* q = p[i * 2 + (sign > 0 ? 1 : 0)];
                for (int c = 0; c < 4; ++c) q[c] = vp.m[c][3] + sign * vp.m[c][i];
                const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                for (int c = 0; c < 4; ++c) q[c] /= len > 0.0f ? len : 1.0f;
            }
    }
    bool Sees(Vector3 centre, float radius) const {
        for (const auto& q : p)
            if (q[0] * centre.x + q[1] * centre.y + q[2] * centre.z + q[3] < -radius) return false;
        return true;
    }
};

bool InView(const Frustum& f, const MeshRenderer& m) {
    const Transform& t = m.GetTransform();
    const Vector3 s = t.LossyScale();
    const float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return f.Sees(t.Position(), BoundingRadius(m.mesh) * scale);
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct Renderer::Impl {
    bool initialized = false;
    Program lit, litUnshadowed, depth, dyn, stretch, stretchTint;
    struct LitUniforms {
        GLint viewProj, lightViewProj, lightDir, lightColor, ambient, cameraPos, shadowStrength,
            shadowMap;
    };
    LitUniforms litU{}, litUnshadowedU{};
    static LitUniforms LitUniformsOf(const Program& p) {
        LitUniforms u{};
        u.viewProj = p.Uniform("uViewProj");
        u.lightViewProj = p.Uniform("uLightViewProj");
        u.lightDir = p.Uniform("uLightDir");
        u.lightColor = p.Uniform("uLightColor");
        u.ambient = p.Uniform("uAmbient");
        u.cameraPos = p.Uniform("uCameraPos");
        u.shadowStrength = p.Uniform("uShadowStrength");
        u.shadowMap = p.Uniform("uShadowMap");
        return u;
    }
    GLint depthLightViewProj = -1, dynViewProj = -1, dynTex = -1;
    // Per-instance data: the frame's meshes, and the shadow casters (their own buffer, so the
    // pass before does not wait on this one).
    GLuint instanceVbo = 0, casterVbo = 0;
    std::size_t instanceVboCapacity = 0, casterVboCapacity = 0;  // instances
    std::vector<MeshInstance> instances, casterInstances;
    // A run of instances of one shape drawn with one call.
    struct Batch {
        int mesh;
        int first, count;  // instances
        bool coarse = false;  // the coarse shape: small on screen
        bool thin = false;    // the thin shape: a shadow caster a few texels across
    };
    std::vector<Batch> batches;
    std::array<GpuMesh, kMeshCount> meshes{};
    std::array<GpuMesh, kMeshCount> casterMeshes{};  // coarse shapes for the shadow map
    std::array<GpuMesh, kMeshCount> thinCasterMeshes{};  // the map's thinnest casters

    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;  // texels along a side of the shadow map now allocated
    GLuint frameFbo = 0, frameColor = 0, frameDepth = 0;
    int targetW = 0, targetH = 0;  // size of the offscreen target
    // The scaled scene's own target, stretched into outFbo.
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;  // sceneColor: a texture
    GLuint stretchVao = 0;  // no attributes: the stretch makes its corners itself
    GLint stretchScene = -1;
    // Linked at the first tinted stretch (an end screen's dim); -1 once it failed.
    GLint stretchTintScene = -1, stretchTintMul = -1, stretchTintAdd = -1;
    bool stretchTintTried = false;
    // The programs only some presets use are linked when first wanted (a linked program costs
    // llvmpipe about a quarter of a megabyte and the start some milliseconds): the lookup-free
    // lit program (no shadow map: the low preset, or no light) and the stretch (below scale 1).
    bool litUnshadowedTried = false, stretchTried = false;
    bool tinted = false;
    float tintMul[3] = {1, 1, 1}, tintAdd[3] = {0, 0, 0};
    int sceneTargetW = 0, sceneTargetH = 0;
    GLint sceneFilter = 0;  // the scene texture's filter now set; 0: not set since it was made
    int frameW = 0, frameH = 0;  // size the scene is drawn at
    int outW = 0, outH = 0;      // full size: the window's
    bool keepFrame = false;
    GLuint outFbo = 0;   // frameFbo when the frame is kept, else the window's framebuffer
    GLuint drawFbo = 0;  // what the scene is drawn into: sceneFbo or outFbo
    // Whether the window's framebuffer has a depth buffer. Without one the scene always goes
    // to its own target, at full scale too, and is copied over the window; the kept frame's
    // target then has none either.
    bool windowDepth = true;
    RenderSettings settings;
    RenderSettings frameSettings;  // the settings of the frame being drawn

    GLuint dynVao = 0, dynVbo = 0, quadIbo = 0;
    std::size_t dynVboCapacity = 0;  // vertices
    std::size_t quadCapacity = 0;    // quads the index buffer covers

    GLuint whiteTex = 0;
    std::unordered_map<std::string, GLuint, StringHash, std::equal_to<>> textures;

    // Per-frame state, memory kept between frames.
    std::vector<DynVertex> dynVerts;
    struct Range {
        GLenum mode;  // GL_TRIANGLES (quads, indexed) or GL_LINES
        GLuint texture;
        int first, count;  // vertices
        bool additive;
    };
    std::vector<Range> ranges;
    struct Transparent {
        float depth;
        int kind;  // 0 mesh, 1 sprite, 2 particles
        int index;
        int range;  // dynamic range for sprites and particles
    };
    std::vector<Transparent> transparent;
    std::vector<Transparent> opaque;  // same record: depth and list index

    Matrix4x4 viewProj;
    Matrix4x4 lightViewProj;
    Matrix4x4 shadowCoords;  // lightViewProj into 0..1 texture coordinates
    Vector3 cameraPos, cameraRight{1, 0, 0}, cameraUp{0, 1, 0}, cameraForward{0, 0, 1};
    bool hasCamera = false;
    bool shadowOn = false;
    Vector3 lightDir{0, -1, 0};
    Color lightColor = Color::White();
    Color ambient{0.35f, 0.38f, 0.45f, 1};
    float shadowStrength = 0.7f;
    float pixelsAtUnitDepth = 1.0f;  // of the frame, per world unit at one unit of view depth
    float shadowTexel = 1.0f;  // world units a shadow-map texel spans (the wider of its sides)
    bool shadowMapOn = false;  // shadowOn, and the preset draws a shadow map
    float blobStrength = 0.0f;  // low preset: blobs under casters instead of the map
    RenderStats stats;
    std::vector<Vector3> groundHeights;  // per frame, low preset: the tops of the ground
    std::vector<Vector2> groundExtents;  // their half extents in x and z

    bool Init(std::string* error);
    void Shutdown();
    // Links `p` the first time it is wanted (`tried` remembers that); a failure is logged once
    // and leaves `p` without a program. True when `p` has one.
    bool EnsureLinked(Program& p, bool& tried, const char* vs, const char* fs, const char* what);
    bool EnsureLitUnshadowed();
    bool EnsureStretch();
    void EnsureFrameTarget(int w, int h);
    void EnsureSceneTarget(int w, int h);
    bool EnsureShadowMap(int size);
    void BlobShadows(const RenderWorld& world);
    void EnsureQuadIndices(std::size_t quads);
    GLuint Texture(std::string_view name);
    void SetupCameraAndLight(Scene& scene);
    void ShadowPass(const RenderWorld& world);
    // A round caster a few map texels across, drawn into the map as the thin mesh.
    bool ThinCaster(const MeshRenderer& m) const;
    int AddInstance(std::vector<MeshInstance>& list, const Matrix4x4& model, Color color,
                    bool shadowOn);
    void Upload(GLuint vbo, std::size_t& capacity, const std::vector<MeshInstance>& list);
    // Draws instances [first, first + count) of `vbo` as `mesh`.
    void DrawInstances(const GpuMesh& g, GLuint vbo, int first, int count);
    const GpuMesh& MeshFor(PrimitiveMesh mesh, bool coarse = false) const;
    // The scene's pass leaves the lookup out when there is no map this frame; gizmos keep the
    // one program they have always used.
    void UseLit(bool mapped);
    void UseDyn();
    void FlushDyn();
    void DrawRange(const Range& r);
    // `join`: the range may go on from the last one, when that ends where this starts and draws
    // the same way (one draw instead of two, the same triangles in the same order).
    int BeginRange(GLenum mode, GLuint texture, bool additive, bool join = false);
    void EndRange(int range);
    void PushQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color color);
    void PushLineVertex(Vector3 p, Color color);
    void BuildLine(const LineRenderer& line);
    void BuildSprite(const SpriteRenderer& sprite);
    void BuildParticles(const ParticleSystem& ps);
    // The frame's mesh instances and their batches: the opaque ones, then the silhouettes from
    // `opaqueBatches` on; transparent meshes go to the back-to-front list.
    void BuildMeshBatches(const RenderWorld& world, std::size_t& opaqueBatches);
    // Lines (the first `lineRanges` ranges), blobs, sprites and particles, as vertices.
    void BuildDynamic(const RenderWorld& world, int& lineRanges);
    void BindShadowMapForSampling();
    void RenderScene(Scene& scene, const std::function<void()>& alongside);
    void RenderOverlay();
};

namespace {
bool DefaultFramebufferHasDepth() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    GLint bits = 0;
    if (type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    // A context without a default framebuffer (surfaceless) answers with an error: it has none.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return type != GL_NONE && bits > 0;
}
}  // namespace

bool Renderer::Impl::Init(std::string* error) {
    if (epoxy_gl_version() < 33) {
        if (error)
            *error = "OpenGL 3.3 is needed; the context has " + std::to_string(epoxy_gl_version());
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    if (!Link(lit, kLitVs, kLitFs, error) || !Link(depth, kDepthVs, kDepthFs, error) ||
        !Link(dyn, kDynVs, kDynFs, error))
        return false;
    const Clock::time_point t1 = Clock::now();
    Startup::Add(StartupPhase::Shaders, std::chrono::duration<double>(t1 - t0).count());
    litU = LitUniformsOf(lit);
    depthLightViewProj = depth.Uniform("uLightViewProj");
    glGenBuffers(1, &instanceVbo);
    glGenBuffers(1, &casterVbo);
    dynViewProj = dyn.Uniform("uViewProj");
    dynTex = dyn.Uniform("uTex");
    glGenVertexArrays(1, &stretchVao);

    for (int i = 0; i < 3 * kMeshCount; ++i) {
        const auto kind = static_cast<PrimitiveMesh>(i % kMeshCount);
        const int set = i / kMeshCount;
        const MeshDetail details[] = {MeshDetail::Full, MeshDetail::Coarse, MeshDetail::Thin};
        MeshData data = BuildMesh(kind, details[set]);
        std::array<GpuMesh, kMeshCount>* sets[] = {&meshes, &casterMeshes, &thinCasterMeshes};
        GpuMesh& m = (*sets[set])[static_cast<std::size_t>(i % kMeshCount)];
        std::vector<float> interleaved;
        interleaved.reserve(data.positions.size() * 6);
        for (std::size_t v = 0; v < data.positions.size(); ++v) {
            const Vector3 p = data.positions[v], n = data.normals[v];
            interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        }
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                     interleaved.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        for (GLuint a = 2; a <= 10; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
    }

    glGenVertexArrays(1, &dynVao);
    glBindVertexArray(dynVao);
    glGenBuffers(1, &dynVbo);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(DynVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DynVertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DynVertex),
                          reinterpret_cast<void*>(20));
    glGenBuffers(1, &quadIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);  // part of the VAO's state
    EnsureQuadIndices(4096);
    glBindVertexArray(0);

    // The shadow map is made by the first frame that draws one (BeginFrame), at its preset's
    // size: the low preset never has one.

    whiteTex = Texture("white");
    windowDepth = DefaultFramebufferHasDepth();
    Startup::Add(StartupPhase::Uploads, std::chrono::duration<double>(Clock::now() - t1).count());
    initialized = true;
    return true;
}

void Renderer::Impl::Shutdown() {
    for (auto* set : {&meshes, &casterMeshes, &thinCasterMeshes})
        for (GpuMesh& m : *set) {
            if (m.vao) glDeleteVertexArrays(1, &m.vao);
            if (m.vbo) glDeleteBuffers(1, &m.vbo);
            if (m.ibo) glDeleteBuffers(1, &m.ibo);
            m = GpuMesh{};
        }
    for (auto& [name, tex] : textures)
        if (tex != whiteTex) glDeleteTextures(1, &tex);
    if (whiteTex) glDeleteTextures(1, &whiteTex);
    textures.clear();
    whiteTex = 0;
    const GLuint buffers[] = {dynVbo, quadIbo, instanceVbo, casterVbo};
    for (GLuint b : buffers)
        if (b) glDeleteBuffers(1, &b);
    if (dynVao) glDeleteVertexArrays(1, &dynVao);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    if (frameFbo) glDeleteFramebuffers(1, &frameFbo);
    if (frameColor) glDeleteRenderbuffers(1, &frameColor);
    if (frameDepth) glDeleteRenderbuffers(1, &frameDepth);
    if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
    if (sceneColor) glDeleteTextures(1, &sceneColor);
    if (stretchVao) glDeleteVertexArrays(1, &stretchVao);
    stretchVao = 0;
    if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
    sceneFbo = sceneColor = sceneDepth = 0;
    sceneTargetW = sceneTargetH = 0;
    shadowSize = 0;
    stretchTintTried = litUnshadowedTried = stretchTried = false;
    for (Program* p : {&lit, &litUnshadowed, &depth, &dyn, &stretch, &stretchTint})
        if (p->id) glDeleteProgram(p->id), p->id = 0;
    dynVbo = quadIbo = dynVao = shadowFbo = shadowTex = frameFbo = frameColor = frameDepth = 0;
    dynVboCapacity = quadCapacity = instanceVboCapacity = casterVboCapacity = 0;
    instanceVbo = casterVbo = 0;
    frameW = frameH = targetW = targetH = outW = outH = 0;
    drawFbo = outFbo = 0;
    initialized = false;
}

bool Renderer::Impl::EnsureLinked(Program& p, bool& tried, const char* vs, const char* fs,
                                  const char* what) {
    if (tried) return p.id != 0;
    tried = true;
    const auto begin = std::chrono::steady_clock::now();
    std::string why;
    if (!Link(p, vs, fs, &why)) {
        Log::Error(std::string("Renderer: the ") + what + " program: " + why);
        return false;
    }
    char line[128];
    std::snprintf(line, sizeof line, "renderer: the %s program linked at its first use in %.1f ms",
                  what,
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                      .count());
    Log::Debug(line);
    return true;
}

bool Renderer::Impl::EnsureLitUnshadowed() {
    const bool had = litUnshadowedTried;
    const bool ok = EnsureLinked(litUnshadowed, litUnshadowedTried, kLitVs, kLitUnshadowedFs,
                                 "unshadowed lit");
    if (ok && !had) litUnshadowedU = LitUniformsOf(litUnshadowed);
    return ok;
}

bool Renderer::Impl::EnsureStretch() {
    const bool had = stretchTried;
    const bool ok = EnsureLinked(stretch, stretchTried, kStretchVs, kStretchFs, "stretch");
    if (ok && !had) stretchScene = stretch.Uniform("uScene");
    return ok;
}

bool Renderer::Impl::EnsureShadowMap(int size) {
    if (shadowTex && size == shadowSize) return true;
    if (!shadowTex) glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    // 16 bits: the light's depth range is some tens of metres, so a step is about a millimetre,
    // far below the lookup's bias; half the bytes of 24 (stored in 32) for every clear, write
    // and filtered lookup, which a software rasteriser pays for in memory traffic.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float farDepth[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farDepth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowSize = size;
    return status == GL_FRAMEBUFFER_COMPLETE;
}

namespace {

// A colour + depth/stencil render target of w x h, made on first use and resized in place. The
// colour is a texture when it is to be sampled (the scaled scene), else a renderbuffer.
void EnsureColorDepthTarget(const char* what, int w, int h, GLuint& fbo, GLuint& color,
                            GLuint& depth, int& targetW, int& targetH, bool colorTexture = false,
                            bool withDepth = true) {
    if (fbo && w == targetW && h == targetH) return;
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        if (colorTexture)
            glGenTextures(1, &color);
        else
            glGenRenderbuffers(1, &color);
        if (withDepth) glGenRenderbuffers(1, &depth);
    }
    if (colorTexture) {
        glBindTexture(GL_TEXTURE_2D, color);
        // Unsized, with BGRA data: Mesa then keeps it as B8G8R8A8, the one layout its software
        // rasteriser samples on its fast path for plain textured rectangles (the stretch).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    }
    if (depth) {
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (colorTexture)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    if (depth)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Log::Error(std::string("Renderer: the ") + what + " target of " + std::to_string(w) + "x" +
                   std::to_string(h) + " is incomplete");
    targetW = w;
    targetH = h;
}

}  // namespace

void Renderer::Impl::EnsureSceneTarget(int w, int h) {
    const bool remade = !sceneFbo || w != sceneTargetW || h != sceneTargetH;
    EnsureColorDepthTarget("scene", w, h, sceneFbo, sceneColor, sceneDepth, sceneTargetW,
                           sceneTargetH, true);
    if (remade) sceneFilter = GL_LINEAR;  // what a new texture is given
}

void Renderer::Impl::EnsureFrameTarget(int w, int h) {
    // Like the window it stands in for: the same passes then take the same paths.
    EnsureColorDepthTarget("frame", w, h, frameFbo, frameColor, frameDepth, targetW, targetH,
                           false, windowDepth);
}

void Renderer::Impl::EnsureQuadIndices(std::size_t quads) {
    if (quads <= quadCapacity) return;
    std::size_t n = std::max<std::size_t>(quads, quadCapacity * 2);
    std::vector<std::uint32_t> idx(n * 6);
    for (std::size_t q = 0; q < n; ++q) {
        const auto b = static_cast<std::uint32_t>(q * 4);
        const std::uint32_t pattern[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&idx[q * 6], pattern, sizeof pattern);
    }
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(idx.size() * sizeof(std::uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    quadCapacity = n;
}

GLuint Renderer::Impl::Texture(std::string_view name) {
    if (auto it = textures.find(name); it != textures.end()) return it->second;
    SpriteImage img;
    GLuint tex = whiteTex;
    if (Sprites::Load(name, img)) {  // logs what went wrong otherwise
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The smaller levels are averaged here rather than by glGenerateMipmap: on a software
        // rasteriser that runs a blit whose shader is compiled on first use, a tenth of a second
        // of the start.
        std::vector<std::uint8_t> level = img.rgba, next;
        int w = img.width, h = img.height;
        for (GLint l = 0;; ++l) {
            glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         level.data());
            if (w == 1 && h == 1) break;
            const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
            next.assign(static_cast<std::size_t>(nw) * nh * 4, 0);
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x)
                    for (int c = 0; c < 4; ++c) {
                        // The 2 x 2 texels under this one (one row or column at an odd edge).
                        int sum = 0, n = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx) {
                                const int sx = std::min(x * 2 + dx, w - 1);
                                const int sy = std::min(y * 2 + dy, h - 1);
                                sum += level[(static_cast<std::size_t>(sy) * w + sx) * 4 + c];
                                ++n;
                            }
                        next[(static_cast<std::size_t>(y) * nw + x) * 4 + c] =
                            static_cast<std::uint8_t>((sum + n / 2) / n);
                    }
            level.swap(next);
            w = nw;
            h = nh;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // A missing sprite is remembered as white, so it is reported once, not every frame.
    textures.emplace(std::string(name), tex);
    return tex;
}

void Renderer::Impl::SetupCameraAndLight(Scene& scene) {
    Camera* cam = Camera::Main();
    hasCamera = cam != nullptr;
    const RenderWorld* world = scene.FindSystem<RenderWorld>();
    const DirectionalLight* light = world ? world->MainLight() : nullptr;
    if (light) {
        lightDir = light->Direction().Normalized();
        lightColor = {light->color.r * light->intensity, light->color.g * light->intensity,
                      light->color.b * light->intensity, 1};
        ambient = light->ambientColor;
        shadowStrength = Mathf::Clamp01(light->shadowStrength);
    } else {
        // No light in the scene: a plain one from above, so that meshes are still readable.
        lightDir = Vector3{0.3f, -1.0f, 0.4f}.Normalized();
        lightColor = Color::White();
        ambient = {0.35f, 0.38f, 0.45f, 1};
        shadowStrength = 0;
    }
    if (lightDir.SqrMagnitude() == 0.0f) lightDir = {0, -1, 0};
    if (!cam) return;

    const Transform& t = cam->GetTransform();
    cameraPos = t.Position();
    cameraForward = t.Forward();
    cameraRight = t.Right();
    cameraUp = t.Up();
    viewProj = cam->ViewProjectionMatrix();
    pixelsAtUnitDepth = 0.5f * static_cast<float>(frameH) /
                        std::tan(cam->VerticalFieldOfView() * Mathf::Deg2Rad * 0.5f);

    shadowOn = light && light->shadows && light->shadowDistance > 0.0f;
    shadowMapOn = shadowOn && frameSettings.quality != RenderQuality::Low;
    blobStrength = shadowOn && !shadowMapOn ? shadowStrength : 0.0f;
    if (!shadowMapOn) return;
    const float mapSize = static_cast<float>(shadowSize);
    const float shadowDistance = frameSettings.quality == RenderQuality::Medium
                                     ? std::min(light->shadowDistance, kMediumShadowDistance)
                                     : light->shadowDistance;
    // The part of the view that receives shadows, boxed tightly in the light's frame. The game's
    // camera moves but hardly turns, so the box keeps its size; its sides are rounded up to whole
    // metres and its centre moved in whole texels, so that moving does not make edges crawl.
    const float nearD = std::max(cam->nearClip, 0.01f);
    const float farD = std::max(std::min(cam->farClip, shadowDistance), nearD + 0.01f);
    const float tanHalf = std::tan(cam->VerticalFieldOfView() * Mathf::Deg2Rad * 0.5f);
    const float aspect = cam->Aspect();
    const Vector3 up = std::fabs(lightDir.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
    const Quaternion rot = Quaternion::LookRotation(lightDir, up);
    const Quaternion toLight = Quaternion::Inverse(rot);
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (float d : {nearD, farD})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                const Vector3 corner = cameraPos + cameraForward * d +
                                       cameraRight * (sx * d * tanHalf * aspect) +
                                       cameraUp * (sy * d * tanHalf);
                const Vector3 l = toLight * corner;
                lo = Vector3::Min(lo, l);
                hi = Vector3::Max(hi, l);
            }
    const float width = std::max(1.0f, std::ceil(hi.x - lo.x));
    const float height = std::max(1.0f, std::ceil(hi.y - lo.y));
    const float texelX = width / mapSize, texelY = height / mapSize;
    shadowTexel = std::max(texelX, texelY);
    const float cx = std::floor((lo.x + hi.x) * 0.5f / texelX) * texelX;
    const float cy = std::floor((lo.y + hi.y) * 0.5f / texelY) * texelY;
    // The light looks along its +z: start far enough before the box to catch casters above it.
    const Vector3 eye = rot * Vector3{cx, cy, lo.z - kCasterMargin};
    Matrix4x4 view = Matrix4x4::LookAtView(eye, rot);
    Matrix4x4 proj = Matrix4x4::Orthographic(-width * 0.5f, width * 0.5f, -height * 0.5f,
                                             height * 0.5f, 0.0f, hi.z - lo.z + kCasterMargin);
    lightViewProj = proj * view;
    // Clip space -1..1 to texture space 0..1, once here rather than per pixel.
    shadowCoords = Matrix4x4::Translate({0.5f, 0.5f, 0.5f}) * Matrix4x4::Scale({0.5f, 0.5f, 0.5f}) *
                   lightViewProj;
}

bool Renderer::Impl::ThinCaster(const MeshRenderer& m) const {
    // Across its round section: a sphere's widest axis, a capsule's or cylinder's x and z.
    const Vector3 s = m.GetTransform().LossyScale();
    float across = std::max(std::fabs(s.x), std::fabs(s.z));
    if (m.mesh == PrimitiveMesh::Sphere) across = std::max(across, std::fabs(s.y));
    else if (m.mesh != PrimitiveMesh::Capsule && m.mesh != PrimitiveMesh::Cylinder) return false;
    return across < kThinBelowTexels * shadowTexel;
}

void Renderer::Impl::ShadowPass(const RenderWorld& world) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Casters are closed shapes (planes cast nothing): their back faces alone give the shadow,
    // which halves the triangles rasterised and keeps lit faces clear of self-shadowing.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the light's view mirrors like the camera's
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depthLightViewProj, 1, GL_FALSE, lightViewProj.Data());
    const Frustum lightVolume(lightViewProj);
    // One draw per shape and detail: the list is walked once per pair rather than sorted.
    casterInstances.clear();
    batches.clear();
    for (int kind = 0; kind < kMeshCount; ++kind) {
        const auto mesh = static_cast<PrimitiveMesh>(kind);
        // A plane is ground or a wall face: it would only shade what lies behind it, and as the
        // largest thing in view it would cost most of the pass.
        if (mesh == PrimitiveMesh::Plane) continue;
        for (const bool thin : {false, true}) {
            if (thin && mesh == PrimitiveMesh::Box) continue;
            const int first = static_cast<int>(casterInstances.size());
            for (const MeshRenderer* m : world.Meshes()) {
                if (m->mesh != mesh || !m->castShadows || !m->IsActiveAndEnabled() ||
                    m->color.a < 0.5f || !InView(lightVolume, *m) || ThinCaster(*m) != thin)
                    continue;
                AddInstance(casterInstances, m->GetTransform().LocalToWorldMatrix(), m->color,
                            false);
            }
            const int count = static_cast<int>(casterInstances.size()) - first;
            if (count > 0) batches.push_back({kind, first, count, false, thin});
        }
    }
    stats.shadowCasters += static_cast<int>(casterInstances.size());
    Upload(casterVbo, casterVboCapacity, casterInstances);
    for (const Batch& b : batches)
        DrawInstances((b.thin ? thinCasterMeshes : casterMeshes)[static_cast<std::size_t>(b.mesh)],
                      casterVbo, b.first, b.count);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void Renderer::Impl::UseLit(bool mapped) {
    // Without a map this frame, the program without the lookup: the sampling is most of what
    // a pixel costs a software rasteriser.
    // Should that one fail to link, the mapped one draws the same light with the lookup's
    // weight at nought.
    const bool lookupFree = !mapped && EnsureLitUnshadowed();
    const LitUniforms& u = lookupFree ? litUnshadowedU : litU;
    glUseProgram(lookupFree ? litUnshadowed.id : lit.id);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, viewProj.Data());
    glUniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, shadowCoords.Data());
    glUniform3f(u.lightDir, lightDir.x, lightDir.y, lightDir.z);
    glUniform3f(u.lightColor, lightColor.r, lightColor.g, lightColor.b);
    glUniform3f(u.ambient, ambient.r, ambient.g, ambient.b);
    glUniform3f(u.cameraPos, cameraPos.x, cameraPos.y, cameraPos.z);
    glUniform1f(u.shadowStrength, mapped ? shadowStrength : 0.0f);
    glUniform1i(u.shadowMap, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glActiveTexture(GL_TEXTURE0);
}

int Renderer::Impl::AddInstance(std::vector<MeshInstance>& list, const Matrix4x4& model,
                                Color color, bool shadowOn) {
    MeshInstance& i = list.emplace_back();
    std::memcpy(i.model, model.Data(), sizeof i.model);
    NormalMatrix(model, i.normal);
    i.color[0] = color.r;
    i.color[1] = color.g;
    i.color[2] = color.b;
    i.color[3] = color.a;
    i.shadowOn = shadowOn ? 1.0f : 0.0f;
    return static_cast<int>(list.size()) - 1;
}

void Renderer::Impl::Upload(GLuint vbo, std::size_t& capacity,
                            const std::vector<MeshInstance>& list) {
    if (list.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Orphaned every time: the draws of the last frame may still read the old storage.
    capacity = std::max({list.size(), capacity, std::size_t{64}});
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(MeshInstance)),
                 nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(list.size() * sizeof(MeshInstance)),
                    list.data());
}

void Renderer::Impl::DrawInstances(const GpuMesh& g, GLuint vbo, int first, int count) {
    if (count <= 0) return;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // GL 3.3 has no base instance: the instanced attributes are pointed at the run instead. The
    // depth shader reads only the matrix, but every enabled attribute must point into a buffer.
    constexpr GLsizei stride = sizeof(MeshInstance);
    const std::size_t base = static_cast<std::size_t>(first) * stride;
    auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride, at(c * 16));
    for (GLuint c = 0; c < 3; ++c)
        glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              at(offsetof(MeshInstance, normal) + c * 12));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshInstance, color)));
    glVertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshInstance, shadowOn)));
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++stats.drawCalls;
    stats.triangles += g.indexCount / 3 * count;
}

const GpuMesh& Renderer::Impl::MeshFor(PrimitiveMesh mesh, bool coarse) const {
    // The low preset draws the coarse shapes (half the triangles of the round ones).
    return coarse || frameSettings.quality == RenderQuality::Low
               ? casterMeshes[static_cast<int>(mesh)]
               : meshes[static_cast<int>(mesh)];
}

void Renderer::Impl::UseDyn() {
    glUseProgram(dyn.id);
    glUniformMatrix4fv(dynViewProj, 1, GL_FALSE, viewProj.Data());
    glUniform1i(dynTex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(dynVao);
}

int Renderer::Impl::BeginRange(GLenum mode, GLuint texture, bool additive, bool join) {
    if (join && !ranges.empty()) {
        const Range& last = ranges.back();
        if (last.mode == mode && last.texture == texture && last.additive == additive &&
            last.first + last.count == static_cast<int>(dynVerts.size()))
            return static_cast<int>(ranges.size()) - 1;
    }
    ranges.push_back({mode, texture, static_cast<int>(dynVerts.size()), 0, additive});
    return static_cast<int>(ranges.size()) - 1;
}

void Renderer::Impl::EndRange(int range) {
    Range& r = ranges[static_cast<std::size_t>(range)];
    r.count = static_cast<int>(dynVerts.size()) - r.first;
}

void Renderer::Impl::PushQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Color color) {
    // a, b, c, d counter-clockwise; uv (0,1) (1,1) (1,0) (0,0): the image's top row at a-b.
    const std::uint8_t r = ToByte(color.r), g = ToByte(color.g), bl = ToByte(color.b),
                       al = ToByte(color.a);
    dynVerts.push_back({a.x, a.y, a.z, 0, 1, r, g, bl, al});
    dynVerts.push_back({b.x, b.y, b.z, 1, 1, r, g, bl, al});
    dynVerts.push_back({c.x, c.y, c.z, 1, 0, r, g, bl, al});
    dynVerts.push_back({d.x, d.y, d.z, 0, 0, r, g, bl, al});
}

void Renderer::Impl::PushLineVertex(Vector3 p, Color color) {
    dynVerts.push_back({p.x, p.y, p.z, 0.5f, 0.5f, ToByte(color.r), ToByte(color.g),
                        ToByte(color.b), ToByte(color.a)});
}

void Renderer::Impl::BuildLine(const LineRenderer& line) {
    const int n = line.PositionCount();
    if (n < 2) return;
    const float half = std::max(line.width, 0.0f) * 0.5f;
    // A ribbon turned towards the camera; each point's sideways direction uses the tangent
    // through its neighbours, so the segments meet without gaps.
    auto side = [&](int i) {
        Vector3 prev = line.WorldPosition(std::max(i - 1, 0));
        Vector3 next = line.WorldPosition(std::min(i + 1, n - 1));
        Vector3 p = line.WorldPosition(i);
        Vector3 s = Vector3::Cross(next - prev, cameraPos - p).Normalized();
        return s * half;
    };
    Vector3 pa = line.WorldPosition(0), sa = side(0);
    for (int i = 1; i < n; ++i) {
        Vector3 pb = line.WorldPosition(i), sb = side(i);
        // Texture rows along the ribbon: u across, v along; white texture, so only colour counts.
        PushQuad(pa - sa, pa + sa, pb + sb, pb - sb, line.color);
        pa = pb;
        sa = sb;
    }
    stats.lineSegments += n - 1;
}

void Renderer::Impl::BuildSprite(const SpriteRenderer& s) {
    const Transform& t = s.GetTransform();
    const float hx = s.size.x * 0.5f, hy = s.size.y * 0.5f;
    Vector3 a, b, c, d;
    if (s.billboard) {
        const Vector3 scale = t.LossyScale();
        const Vector3 p = t.Position(), r = cameraRight * (hx * scale.x),
                      u = cameraUp * (hy * scale.y);
        a = p - r + u;
        b = p + r + u;
        c = p + r - u;
        d = p - r - u;
    } else {
        const Matrix4x4 m = t.LocalToWorldMatrix();
        a = m.MultiplyPoint3x4({-hx, hy, 0});
        b = m.MultiplyPoint3x4({hx, hy, 0});
        c = m.MultiplyPoint3x4({hx, -hy, 0});
        d = m.MultiplyPoint3x4({-hx, -hy, 0});
    }
    PushQuad(a, b, c, d, s.color);
    ++stats.sprites;
}

void Renderer::Impl::BuildParticles(const ParticleSystem& ps) {
    for (const Particle& p : ps.Particles()) {
        const Vector3 c = ps.WorldPositionOf(p);
        const float h = ps.SizeOf(p) * 0.5f;
        const Vector3 r = cameraRight * h, u = cameraUp * h;
        PushQuad(c - r + u, c + r + u, c + r - u, c - r - u, ps.ColorOf(p));
    }
    stats.particles += ps.ParticleCount();
}

void Renderer::Impl::FlushDyn() {
    if (dynVerts.empty()) return;
    glBindVertexArray(dynVao);
    glBindBuffer(GL_ARRAY_BUFFER, dynVbo);
    // Fresh storage every time: writing into the storage the last frame's draws read makes the
    // driver wait for them (a software rasteriser then finishes the whole last frame first).
    dynVboCapacity = std::max(dynVerts.size(), dynVboCapacity);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynVboCapacity * sizeof(DynVertex)),
                 nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0,
                    static_cast<GLsizeiptr>(dynVerts.size() * sizeof(DynVertex)), dynVerts.data());
    EnsureQuadIndices(dynVerts.size() / 4 + 1);
}

void Renderer::Impl::DrawRange(const Range& r) {
    if (r.count <= 0) return;
    glBindTexture(GL_TEXTURE_2D, r.texture);
    if (r.additive)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    else
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (r.mode == GL_LINES) {
        glDrawArrays(GL_LINES, r.first, r.count);
    } else {
        glDrawElementsBaseVertex(GL_TRIANGLES, r.count / 4 * 6, GL_UNSIGNED_INT, nullptr, r.first);
        stats.triangles += r.count / 2;
    }
    ++stats.drawCalls;
}

void Renderer::Impl::BuildMeshBatches(const RenderWorld& world, std::size_t& opaqueBatches) {
    // Opaque meshes, one draw per shape, each run near to far, and the ground (planes, and
    // anything wider than 20 m) last: what is hidden behind a shape fails the depth test before
    // it is shaded, and the ground is most of the screen. Transparent meshes wait for the
    // back-to-front pass; their instances go into the same buffer, one each.
    const auto& meshList = world.Meshes();
    const Frustum view(viewProj);
    opaque.clear();
    instances.clear();
    batches.clear();
    for (std::size_t i = 0; i < meshList.size(); ++i) {
        const MeshRenderer* m = meshList[i];
        if (!m->IsActiveAndEnabled() || m->color.a <= 0.0f || !InView(view, *m)) continue;
        ++stats.meshes;
        const Transform& t = m->GetTransform();
        const float depth = Vector3::Dot(t.Position() - cameraPos, cameraForward);
        if (m->color.a < 0.999f) {
            const int instance = AddInstance(instances, t.LocalToWorldMatrix(), m->color,
                                             shadowMapOn && m->receiveShadows);
            transparent.push_back({depth, 0, static_cast<int>(i), instance});
            continue;
        }
        const Vector3 sc = t.LossyScale();
        const float radius = BoundingRadius(m->mesh) *
                             std::max({std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)});
        const bool ground = m->mesh == PrimitiveMesh::Plane || radius > 10.0f;
        // Round shapes under kCoarseBelowPixels across take the coarse mesh: their facets are
        // then under half a pixel deep, and most of a fighter's parts are that small.
        const bool round = m->mesh == PrimitiveMesh::Sphere || m->mesh == PrimitiveMesh::Capsule ||
                           m->mesh == PrimitiveMesh::Cylinder;
        const bool coarse = round && depth > 0.0f &&
                            2.0f * radius * pixelsAtUnitDepth < kCoarseBelowPixels * depth;
        const int key = (ground ? 2 * kMeshCount : 0) + (coarse ? kMeshCount : 0) +
                        static_cast<int>(m->mesh);
        opaque.push_back({depth, key, static_cast<int>(i), -1});
    }
    std::sort(opaque.begin(), opaque.end(), [](const Transparent& a, const Transparent& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.depth < b.depth;
    });
    for (std::size_t k = 0; k < opaque.size(); ++k) {
        const MeshRenderer* m = meshList[static_cast<std::size_t>(opaque[k].index)];
        const int instance = AddInstance(instances, m->GetTransform().LocalToWorldMatrix(),
                                         m->color, shadowMapOn && m->receiveShadows);
        if (k == 0 || opaque[k].kind != opaque[k - 1].kind)
            batches.push_back({static_cast<int>(m->mesh), instance, 0,
                               opaque[k].kind % (2 * kMeshCount) >= kMeshCount});
        ++batches.back().count;
    }
    // Silhouettes: where a marked mesh lies behind what the opaque pass left in the depth buffer,
    // its colour is blended over it. Its own visible part is at equal depth and stays as drawn.
    // Their instances follow the opaque ones in the same buffer, in batches of their own.
    opaqueBatches = batches.size();
    // Each in the shape its opaque draw took, so that its visible part meets equal depth.
    for (std::size_t k = 0; k < opaque.size(); ++k) {
        const MeshRenderer* m = meshList[static_cast<std::size_t>(opaque[k].index)];
        if (m->silhouetteColor.a <= 0.0f) continue;
        const int instance = AddInstance(instances, m->GetTransform().LocalToWorldMatrix(),
                                         m->silhouetteColor, false);
        const bool coarse = opaque[k].kind % (2 * kMeshCount) >= kMeshCount;
        if (batches.size() == opaqueBatches || batches.back().mesh != static_cast<int>(m->mesh) ||
            batches.back().coarse != coarse)
            batches.push_back({static_cast<int>(m->mesh), instance, 0, coarse});
        ++batches.back().count;
    }
}

void Renderer::Impl::BuildDynamic(const RenderWorld& world, int& lineRanges) {
    // Geometry built on the CPU: lines first (drawn right after the opaque pass), then the
    // transparent kinds, each with its own range.
    // Lines drawn one after another with the same state share a draw.
    for (const LineRenderer* l : world.Lines()) {
        if (!l->IsActiveAndEnabled() || l->PositionCount() < 2 || l->color.a <= 0.0f) continue;
        int r = BeginRange(GL_TRIANGLES, whiteTex, false, true);
        BuildLine(*l);
        EndRange(r);
    }
    if (blobStrength > 0.0f) BlobShadows(world);
    lineRanges = static_cast<int>(ranges.size());
    const auto& sprites = world.Sprites();
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        const SpriteRenderer* s = sprites[i];
        if (!s->IsActiveAndEnabled() || s->color.a <= 0.0f) continue;
        const float depth = Vector3::Dot(s->GetTransform().Position() - cameraPos, cameraForward);
        transparent.push_back({depth, 1, static_cast<int>(i), -1});
    }
    const auto& systems = world.Particles();
    for (std::size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystem* ps = systems[i];
        if (!ps->IsActiveAndEnabled() || ps->ParticleCount() == 0) continue;
        const float depth = Vector3::Dot(ps->GetTransform().Position() - cameraPos, cameraForward);
        transparent.push_back({depth, 2, static_cast<int>(i), -1});
    }
    // Back to front, and the vertices of sprites and particles made in that order: neighbours in
    // it that draw the same way (a fight's ball trails: one texture, added) then share a draw.
    std::sort(transparent.begin(), transparent.end(),
              [](const Transparent& a, const Transparent& b) { return a.depth > b.depth; });
    bool afterDynamic = false;  // the item before in the order has vertices of its own
    for (Transparent& item : transparent) {
        if (item.kind == 0) {
            afterDynamic = false;
            continue;
        }
        if (item.kind == 1) {
            const SpriteRenderer& s = *sprites[static_cast<std::size_t>(item.index)];
            item.range = BeginRange(GL_TRIANGLES, Texture(s.sprite), false, afterDynamic);
            BuildSprite(s);
        } else {
            const ParticleSystem& ps = *systems[static_cast<std::size_t>(item.index)];
            item.range = BeginRange(GL_TRIANGLES, Texture(ps.sprite), ps.additive, afterDynamic);
            BuildParticles(ps);
        }
        EndRange(item.range);
        afterDynamic = true;
    }
}

// A software rasteriser (llvmpipe) finishes every queued draw into a texture before it lets a
// draw sample it, and makes its caller wait for that; a change of framebuffer only queues what
// was drawn. Bound for sampling at the first lit draw, the map made that wait also finish the
// frame's clear as a batch of its own: one more round of waking every rasteriser thread and
// waiting for them. So the map is bound here, before the clear, by a draw that nothing reaches
// the pixels of, and the clear and the whole scene go to the rasteriser as one.
void Renderer::Impl::BindShadowMapForSampling() {
    UseLit(true);
    glBindVertexArray(stretchVao);  // no attributes: the draw reads no buffer
    glEnable(GL_RASTERIZER_DISCARD);
    glDrawArrays(GL_POINTS, 0, 1);
    glDisable(GL_RASTERIZER_DISCARD);
}

void Renderer::Impl::RenderScene(Scene& scene, const std::function<void()>& alongside) {
    stats = RenderStats{};
    dynVerts.clear();
    ranges.clear();
    transparent.clear();
    opaque.clear();
    SetupCameraAndLight(scene);
    Color bg = hasCamera ? Camera::Main()->backgroundColor : Color{0.1f, 0.1f, 0.12f, 1};
    RenderWorld* world = scene.FindSystem<RenderWorld>();
    stats.pixels = frameW * frameH;
    const bool drawn = hasCamera && world;
    const bool mapped = drawn && shadowMapOn;
    if (mapped) {
        ShadowPass(*world);
        // Sent to the rasteriser now, so that it draws the map while the lists below are built.
        glFlush();
    }

    std::size_t opaqueBatches = 0;
    int lineRanges = 0;
    if (drawn) {
        BuildMeshBatches(*world, opaqueBatches);
        BuildDynamic(*world, lineRanges);
        Upload(instanceVbo, instanceVboCapacity, instances);
        FlushDyn();
    }
    if (alongside) alongside();

    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(0, 0, frameW, frameH);
    if (mapped) BindShadowMapForSampling();
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glDepthMask(GL_TRUE);
    // The stencil with the depth, though nothing uses it: they share their texels, and a depth
    // clear that had to keep the stencil would be a masked write instead of a fill.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!drawn) return;

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes wind counter-clockwise around their outward normals, but the view keeps +x on the
    // right for a camera looking along +z, which mirrors the picture: on screen, front faces
    // turn clockwise.
    glFrontFace(GL_CW);

    UseLit(shadowMapOn);
    for (std::size_t k = 0; k < batches.size(); ++k) {
        const Batch& b = batches[k];
        if (k == opaqueBatches) {
            glDepthFunc(GL_GREATER);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                GL_ONE_MINUS_SRC_ALPHA);
        }
        const auto mesh = static_cast<PrimitiveMesh>(b.mesh);
        if (mesh == PrimitiveMesh::Plane) glDisable(GL_CULL_FACE);
        DrawInstances(MeshFor(mesh, b.coarse), instanceVbo, b.first, b.count);
        if (mesh == PrimitiveMesh::Plane) glEnable(GL_CULL_FACE);
    }
    if (batches.size() > opaqueBatches) {
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }

    // The lines right after the opaque pass, then the transparent kinds back to front.
    const auto& meshList = world->Meshes();
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    UseDyn();
    for (int r = 0; r < lineRanges; ++r) DrawRange(ranges[static_cast<std::size_t>(r)]);

    bool litBound = false;
    int lastRange = -1;  // items that share a range draw it once
    for (const Transparent& item : transparent) {
        if (item.kind == 0) {
            if (!litBound) {
                UseLit(shadowMapOn);
                glEnable(GL_CULL_FACE);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE,
                                    GL_ONE_MINUS_SRC_ALPHA);
                litBound = true;
            }
            const MeshRenderer* m = meshList[static_cast<std::size_t>(item.index)];
            DrawInstances(MeshFor(m->mesh), instanceVbo, item.range, 1);
        } else {
            if (litBound) {
                UseDyn();
                glDisable(GL_CULL_FACE);
                litBound = false;
            }
            if (item.range != lastRange) DrawRange(ranges[static_cast<std::size_t>(item.range)]);
        }
        lastRange = item.kind == 0 ? -1 : item.range;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

namespace {

// Ground for the low preset's blobs: an upward plane, or a box lying flat that is at least 4 m
// across (a floor slab, a court). Its top: centre (x, top y, z), and half its extent in x and z.
bool GroundTop(const MeshRenderer& m, Vector3& top, Vector2& half) {
    if (m.mesh != PrimitiveMesh::Plane && m.mesh != PrimitiveMesh::Box) return false;
    const Transform& t = m.GetTransform();
    if (t.Up().y < 0.95f) return false;  // a wall, a slope, a tipped crate
    const Vector3 s = t.LossyScale();
    const float sx = std::fabs(s.x), sy = std::fabs(s.y), sz = std::fabs(s.z);
    top = t.Position();
    if (m.mesh == PrimitiveMesh::Plane) {
        half = {5.0f * sx, 5.0f * sz};
        return true;
    }
    if (std::min(sx, sz) < 4.0f || sy > 0.25f * std::min(sx, sz)) return false;
    top.y += 0.5f * sy;
    half = {0.5f * sx, 0.5f * sz};
    return true;
}

}  // namespace

// The low preset's shadows: a soft dark disc on the ground under each caster, as wide as the
// caster and fading as it rises. The ground is the highest one under the caster (none: no
// blob). Drawn with the lines, before the transparent pass, so balls and effects go over it.
void Renderer::Impl::BlobShadows(const RenderWorld& world) {
    groundHeights.clear();
    groundExtents.clear();
    for (const MeshRenderer* m : world.Meshes()) {
        Vector3 top;
        Vector2 half;
        if (!m->IsActiveAndEnabled() || !GroundTop(*m, top, half)) continue;
        groundHeights.push_back(top);
        groundExtents.push_back(half);
    }
    if (groundHeights.empty()) return;
    const Frustum view(viewProj);
    int r = BeginRange(GL_TRIANGLES, Texture("particle"), false);
    for (const MeshRenderer* m : world.Meshes()) {
        Vector3 top;
        Vector2 half;
        if (!m->castShadows || !m->IsActiveAndEnabled() || m->color.a < 0.5f ||
            GroundTop(*m, top, half) || m->mesh == PrimitiveMesh::Plane || !InView(view, *m))
            continue;
        const Transform& t = m->GetTransform();
        const Vector3 p = t.Position();
        const Vector3 s = t.LossyScale();
        const float width = std::max(std::fabs(s.x), std::fabs(s.z));
        // A wall's blob would be a smear across the arena; blobs are for things on the ground.
        if (width > 6.0f) continue;
        const bool tall = m->mesh == PrimitiveMesh::Capsule || m->mesh == PrimitiveMesh::Cylinder;
        const float bottom = p.y - 0.5f * std::fabs(s.y) * (tall ? 2.0f : 1.0f);
        float ground = -1e30f;
        for (std::size_t g = 0; g < groundHeights.size(); ++g) {
            const Vector3 c = groundHeights[g];
            const Vector2 e = groundExtents[g];
            if (c.y <= bottom + 0.05f && c.y > ground && std::fabs(p.x - c.x) <= e.x &&
                std::fabs(p.z - c.z) <= e.y)
                ground = c.y;
        }
        if (ground <= -1e29f) continue;
        const float height = std::max(bottom - ground, 0.0f);
        const float fade = Mathf::Clamp01(1.0f - height / 2.0f);
        if (fade <= 0.0f) continue;
        // The soft sprite's visible core is about half its size.
        const float size = width * 1.1f + height * 0.2f;
        const float y = ground + 0.015f;
        const Color c{0, 0, 0, blobStrength * 0.6f * fade};
        PushQuad({p.x - size, y, p.z + size}, {p.x + size, y, p.z + size},
                 {p.x + size, y, p.z - size}, {p.x - size, y, p.z - size}, c);
        ++stats.shadowCasters;
    }
    EndRange(r);
}

void Renderer::Impl::RenderOverlay() {
    if (!hasCamera || !DebugOverlay::Enabled()) return;
    const auto& commands = Gizmos::Commands();
    const auto& lines = DebugLines::Lines();
    if (commands.empty() && lines.empty()) return;
    dynVerts.clear();
    ranges.clear();

    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    glViewport(0, 0, frameW, frameH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glFrontFace(GL_CW);  // mirrored view, as in RenderScene

    // Solid shapes first, lit without shadows, in the order they were asked for.
    instances.clear();
    for (const GizmoCommand& c : commands) {
        if (c.kind != GizmoKind::Sphere && c.kind != GizmoKind::Cube) continue;
        const bool sphere = c.kind == GizmoKind::Sphere;
        const Vector3 size = sphere ? Vector3::One() * (2.0f * c.radius) : c.b;
        AddInstance(instances, c.matrix * Matrix4x4::TRS(c.a, Quaternion::Identity(), size),
                    c.color, false);
    }
    if (!instances.empty()) {
        Upload(instanceVbo, instanceVboCapacity, instances);
        UseLit(true);
        glEnable(GL_CULL_FACE);
        int next = 0;
        for (const GizmoCommand& c : commands) {
            if (c.kind != GizmoKind::Sphere && c.kind != GizmoKind::Cube) continue;
            DrawInstances(MeshFor(c.kind == GizmoKind::Sphere ? PrimitiveMesh::Sphere
                                                              : PrimitiveMesh::Box),
                          instanceVbo, next++, 1);
        }
    }
    glDisable(GL_CULL_FACE);

    int r = BeginRange(GL_LINES, whiteTex, false);
    for (const DebugLine& l : lines) {
        PushLineVertex(l.from, l.color);
        PushLineVertex(l.to, l.color);
    }
    constexpr int kCircle = 32;
    for (const GizmoCommand& c : commands) {
        auto seg = [&](Vector3 a, Vector3 b) {
            PushLineVertex(c.matrix.MultiplyPoint3x4(a), c.color);
            PushLineVertex(c.matrix.MultiplyPoint3x4(b), c.color);
        };
        switch (c.kind) {
            case GizmoKind::Line:
                seg(c.a, c.b);
                break;
            case GizmoKind::WireSphere:
                for (int axis = 0; axis < 3; ++axis)
                    for (int i = 0; i < kCircle; ++i) {
                        auto at = [&](int k) {
                            float a = 2.0f * Mathf::PI * static_cast<float>(k) / kCircle;
                            float u = std::cos(a) * c.radius, v = std::sin(a) * c.radius;
                            Vector3 p = axis == 0   ? Vector3{0, u, v}
                                        : axis == 1 ? Vector3{u, 0, v}
                                                    : Vector3{u, v, 0};
                            return c.a + p;
                        };
                        seg(at(i), at(i + 1));
                    }
                break;
            case GizmoKind::WireCube: {
                const Vector3 h = c.b * 0.5f;
                for (int e = 0; e < 12; ++e) {
                    // Edge e runs along axis e / 4; the other two axes take the signs of e % 4.
                    int axis = e / 4, s1 = (e & 1) ? 1 : -1, s2 = (e & 2) ? 1 : -1;
                    Vector3 a, b;
                    for (int k = 0; k < 3; ++k) {
                        float other = k == (axis + 1) % 3 ? s1 * h[k] : s2 * h[k];
                        a[k] = k == axis ? -h[k] : other;
                        b[k] = k == axis ? h[k] : other;
                    }
                    seg(c.a + a, c.a + b);
                }
                break;
            }
            default:
                break;
        }
    }
    EndRange(r);
    FlushDyn();
    UseDyn();
    DrawRange(ranges[static_cast<std::size_t>(r)]);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::Init(std::string* error) {
    if (impl_->initialized) return true;
    if (impl_->Init(error)) return true;
    impl_->Shutdown();
    return false;
}
void Renderer::Shutdown() {
    if (impl_->initialized || impl_->lit.id) impl_->Shutdown();
}
bool Renderer::Initialized() const { return impl_->initialized; }

void Renderer::SetKeepFrame(bool on) { impl_->keepFrame = on; }
bool Renderer::KeepsFrame() const { return impl_->keepFrame; }

void Renderer::SetSettings(const RenderSettings& settings) {
    impl_->settings = settings;
    impl_->settings.scale = std::clamp(settings.scale, RenderSettings::kMinScale, 1.0f);
}
const RenderSettings& Renderer::Settings() const { return impl_->settings; }

void Renderer::BeginFrame(int width, int height) {
    Impl& m = *impl_;
    m.frameSettings = m.settings;
    if (m.initialized && m.frameSettings.quality != RenderQuality::Low &&
        !m.EnsureShadowMap(ShadowSizeFor(m.frameSettings.quality)))
        Log::Error("Renderer: the shadow map framebuffer is incomplete");
    m.outW = std::max(width, 1);
    m.outH = std::max(height, 1);
    if (m.keepFrame) {
        m.EnsureFrameTarget(m.outW, m.outH);
        m.outFbo = m.frameFbo;
    } else {
        m.outFbo = 0;
    }
    const float scale = m.frameSettings.scale;
    const bool scaled = scale < 0.999f;
    // A window without a depth buffer takes the scene at full scale through a copy as well.
    const bool ownTarget = scaled || !m.windowDepth;
    // Without its stretch the scene is drawn at the window's own size.
    if (ownTarget && m.EnsureStretch()) {
        m.frameW = scaled ? std::max(1, static_cast<int>(std::lround(m.outW * scale))) : m.outW;
        m.frameH = scaled ? std::max(1, static_cast<int>(std::lround(m.outH * scale))) : m.outH;
        m.EnsureSceneTarget(m.frameW, m.frameH);
        m.drawFbo = m.sceneFbo;
    } else {
        m.frameW = m.outW;
        m.frameH = m.outH;
        m.drawFbo = m.outFbo;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m.drawFbo);
    glViewport(0, 0, m.frameW, m.frameH);
}

void Renderer::ResolveScene() {
    Impl& m = *impl_;
    glBindFramebuffer(GL_FRAMEBUFFER, m.outFbo);
    glViewport(0, 0, m.outW, m.outH);
    if (m.drawFbo != m.outFbo) {
        // Linear: at 0.7 a nearest stretch shows stair steps on every edge; this costs one
        // full-size pass either way. It covers the whole window: nothing to clear.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_FALSE);
        if (m.tinted && !m.stretchTintTried) {
            m.stretchTintTried = true;
            std::string why;
            if (Link(m.stretchTint, kStretchVs, kStretchTintFs, &why)) {
                m.stretchTintScene = m.stretchTint.Uniform("uScene");
                m.stretchTintMul = m.stretchTint.Uniform("uMul");
                m.stretchTintAdd = m.stretchTint.Uniform("uAdd");
            } else {
                // Plain stretch from then on; the interface then draws its dim itself.
                if (m.stretchTint.id) glDeleteProgram(m.stretchTint.id);
                m.stretchTint.id = 0;
                Log::Error("Renderer: the tinted stretch: " + why);
            }
        }
        if (m.tinted && m.stretchTint.id) {
            glUseProgram(m.stretchTint.id);
            glUniform1i(m.stretchTintScene, 0);
            glUniform3fv(m.stretchTintMul, 1, m.tintMul);
            glUniform3fv(m.stretchTintAdd, 1, m.tintAdd);
        } else {
            glUseProgram(m.stretch.id);
            glUniform1i(m.stretchScene, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m.sceneColor);
        glBindVertexArray(m.stretchVao);
        // A whole number of window pixels to each scene pixel (0.5 of an even size): every
        // window pixel lies between two texels' centres, so the linear filter would only blur
        // what nearest doubles crisply, at a quarter of the lookups.
        // At full size nearest is the same copy, which the rasteriser runs as a plain one.
        const bool whole = m.outW % m.frameW == 0 && m.outH % m.frameH == 0 &&
                           m.outW / m.frameW == m.outH / m.frameH &&
                           (m.frameW * 2 <= m.outW || m.frameW == m.outW);
        const GLint filter = whole ? GL_NEAREST : GL_LINEAR;
        if (filter != m.sceneFilter) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            m.sceneFilter = filter;
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }
    m.tinted = false;
}

bool Renderer::CanTintStretch() const {
    const Impl& m = *impl_;
    return m.drawFbo != m.outFbo && !(m.stretchTintTried && !m.stretchTint.id);
}

void Renderer::SetStretchTint(const float mul[3], const float add[3]) {
    Impl& m = *impl_;
    m.tinted = false;
    for (int i = 0; i < 3; ++i) {
        m.tintMul[i] = mul[i];
        m.tintAdd[i] = add[i];
        m.tinted = m.tinted || mul[i] != 1.0f || add[i] != 0.0f;
    }
}

void Renderer::RenderScene(Scene& scene, const std::function<void()>& alongside) {
    impl_->RenderScene(scene, alongside);
}
void Renderer::RenderOverlay() { impl_->RenderOverlay(); }

void Renderer::Present(int windowWidth, int windowHeight) {
    Impl& m = *impl_;
    if (m.outFbo == 0) return;  // drawn straight into the window
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.frameFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, m.outW, m.outH, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m.frameFbo);
}

void Renderer::WaitIdle() { glFinish(); }

bool Renderer::ReadFrame(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    Impl& m = *impl_;
    if (m.outW == 0 || (m.keepFrame && !m.frameFbo)) return false;
    width = m.outW;
    height = m.outH;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    rgba.resize(row * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m.keepFrame ? m.frameFbo : 0);
    if (!m.keepFrame) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m.outFbo);
    // GL rows go bottom up; images top down.
    std::vector<std::uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = &rgba[y * row];
        std::uint8_t* b = &rgba[(height - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return glGetError() == GL_NO_ERROR;
}

bool Renderer::SaveFramePng(const std::string& path, std::string* error) {
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    if (!ReadFrame(rgba, w, h)) {
        if (error) *error = "no frame has been drawn";
        return false;
    }
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

unsigned Renderer::Texture(std::string_view sprite) { return impl_->Texture(sprite); }
const RenderStats& Renderer::Stats() const { return impl_->stats; }

std::string Renderer::GlRendererName() {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}
std::string Renderer::GlVersionName() {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return s ? s : "";
}

}  // namespace engine
