#include "map/Proj4Wrapper.h"

#include "foundation/text/Encoding.h"
#include "foundation/text/Format.h"

#include <cmath>
#include <limits>
#include <new>
#include <proj.h>

namespace Ostrolux
{

namespace
{

constexpr double DegreesToRadians = 0.017453292519943295;
constexpr double RadiansToDegrees = 57.29577951308232;
// PROJ's "no time given" for a coordinate's epoch.
constexpr double NoTime = HUGE_VAL;

void DiscardLog(void*, int, const char*) {}

std::shared_ptr<PJ_CONTEXT> MakeContext()
{
    PJ_CONTEXT* context = proj_context_create();
    if (!context)
        throw std::bad_alloc();
    proj_log_level(context, PJ_LOG_NONE);
    proj_log_func(context, nullptr, DiscardLog);
    proj_context_set_enable_network(context, 0);
    return std::shared_ptr<PJ_CONTEXT>(context, proj_context_destroy);
}

// This thread's context. Every object made in it holds it, so it lives until the last of them is gone,
// also when the thread ends first.
const std::shared_ptr<PJ_CONTEXT>& ThreadContext()
{
    thread_local const std::shared_ptr<PJ_CONTEXT> context = MakeContext();
    return context;
}

// The error of a failed creation: the context's, else a generic one, never 0.
int32_t CreationError(PJ_CONTEXT* context)
{
    const int error = proj_context_errno(context);
    return error != 0 ? error : PROJ_ERR_INVALID_OP;
}

// The object of a PROJ string ("+proj=..."), or null with the error. Nothing else reaches PROJ, which
// would take other texts as WKT, as JSON or as the name or code of a database object ("EPSG:4326",
// whose axes come latitude first). A zero character would end the text early.
PJ* CreateObject(PJ_CONTEXT* context, const std::wstring& definition, int32_t& error)
{
    const size_t first = definition.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos || definition[first] != L'+' ||
        definition.find(L'\0') != std::wstring::npos)
    {
        error = PROJ_ERR_INVALID_OP_WRONG_SYNTAX;
        return nullptr;
    }
    PJ* object = proj_create(context, WideToNarrow(definition).c_str());
    error = object ? 0 : CreationError(context);
    return object;
}

} // namespace

VProj4Wrapper::VProj4Wrapper(const std::wstring& definition)
{
    Init(definition);
}

VProj4Wrapper::VProj4Wrapper(const VProj4Wrapper& other)
{
    Init(other.Definition);
}

VProj4Wrapper& VProj4Wrapper::operator=(const VProj4Wrapper& other)
{
    if (this != &other)
    {
        Release();
        Init(other.Definition);
        ErrorCode = 0;
    }
    return *this;
}

VProj4Wrapper::~VProj4Wrapper()
{
    Release();
}

void VProj4Wrapper::Release()
{
    if (Transformation)
        proj_destroy(Transformation);
    Transformation = nullptr;
    TransformationSource.clear();
    if (Handle)
        proj_destroy(Handle);
    Handle = nullptr;
}

void VProj4Wrapper::Init(const std::wstring& definition)
{
    Release();
    if (&definition != &Definition)
        Definition = definition;
    Context = ThreadContext();
    Handle = CreateObject(Context.get(), Definition, InitError);
}

VGeoPoint VProj4Wrapper::Failed(int32_t error)
{
    ErrorCode = error != 0 ? error : PROJ_ERR_INVALID_OP;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return VGeoPoint(nan, nan);
}

VGeoPoint VProj4Wrapper::Forward(const VGeoPoint& degrees)
{
    if (!Handle)
        return Failed(InitError);
    proj_errno_reset(Handle);
    const PJ_COORD result = proj_trans(
        Handle, PJ_FWD,
        proj_coord(degrees.Longitude * DegreesToRadians, degrees.Latitude * DegreesToRadians, 0, NoTime));
    ErrorCode = proj_errno(Handle);
    return VGeoPoint(result.xy.x, result.xy.y);
}

VGeoPoint VProj4Wrapper::Inverse(const VGeoPoint& projected)
{
    if (!Handle)
        return Failed(InitError);
    proj_errno_reset(Handle);
    const PJ_COORD result =
        proj_trans(Handle, PJ_INV, proj_coord(projected.Longitude, projected.Latitude, 0, NoTime));
    ErrorCode = proj_errno(Handle);
    return VGeoPoint(result.lp.lam * RadiansToDegrees, result.lp.phi * RadiansToDegrees);
}

PJ* VProj4Wrapper::TransformationFrom(const VProj4Wrapper& source, int32_t& error)
{
    error = 0;
    if (Transformation && TransformationSource == source.Definition)
        return Transformation;
    if (Transformation)
        proj_destroy(Transformation);
    Transformation = nullptr;
    TransformationSource = source.Definition;

    // The definitions as coordinate reference systems: their geographic axes are longitude and
    // latitude in degrees, in that order.
    PJ_CONTEXT* context = Context.get();
    int32_t fromError = 0;
    int32_t toError = 0;
    PJ* from = CreateObject(context, source.Definition + L" +type=crs", fromError);
    PJ* to = CreateObject(context, Definition + L" +type=crs", toError);
    error = fromError != 0 ? fromError : toError;
    if (from && to)
    {
        Transformation = proj_create_crs_to_crs_from_pj(context, from, to, nullptr, nullptr);
        if (!Transformation)
            error = CreationError(context);
    }
    proj_destroy(from);
    proj_destroy(to);
    return Transformation;
}

VGeoPoint VProj4Wrapper::TransformFrom(const VGeoPoint& point, const VProj4Wrapper& source)
{
    if (!Handle)
        return Failed(InitError);
    if (!source.Handle)
        return Failed(source.InitError);
    int32_t error = 0;
    PJ* transformation = TransformationFrom(source, error);
    if (!transformation)
        return Failed(error);
    proj_errno_reset(transformation);
    const PJ_COORD result =
        proj_trans(transformation, PJ_FWD, proj_coord(point.Longitude, point.Latitude, 0, NoTime));
    ErrorCode = proj_errno(transformation);
    return VGeoPoint(result.xy.x, result.xy.y);
}

int32_t VProj4Wrapper::GetProjErrno()
{
    return proj_context_errno(ThreadContext().get());
}

std::wstring VProj4Wrapper::GetProjErrorText(int32_t code)
{
    const char* text = proj_context_errno_string(ThreadContext().get(), code);
    return text ? NarrowToWide(text) : std::wstring();
}

VProj4WrapperUtm::VProj4WrapperUtm(const VUtmZone& zone)
{
    if (zone.IsSouth())
        Init(Format(L"+proj=utm +south +zone=%-ld +units=m +ellps=WGS84 +no_defs", zone.Zone));
    else
        Init(Format(L"+proj=utm +zone=%-ld +units=m +ellps=WGS84 +no_defs", zone.Zone));
}

} // namespace Ostrolux
