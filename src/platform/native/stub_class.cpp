// The exported stub class COrvoSoundDx: no data, no behaviour.
class __attribute__((visibility("default"))) COrvoSoundDx {
public:
    COrvoSoundDx();
    ~COrvoSoundDx();
    COrvoSoundDx &operator=(const COrvoSoundDx &);
};

COrvoSoundDx::COrvoSoundDx() = default;
COrvoSoundDx::~COrvoSoundDx() = default;
COrvoSoundDx &COrvoSoundDx::operator=(const COrvoSoundDx &) { return *this; }
