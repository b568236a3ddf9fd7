// The table of the API's command operations: (shape, name, command number),
// in the order of the API. Everything that is the same for many operations
// (the C++ parameter list, how the arguments travel in the command record,
// how the command thread logs the call and which model operation serves it)
// is generated from this one list and the shape of each entry.
//
// Shapes (the record fields an operation uses; "->" input, "<-" output):
//   VSET     (const TAxisVector& v)                  v -> Vec
//   VGET     (TAxisVector& v)                        Vec -> v, copied back always
//   VGET0    (TAxisVector& v)                        copied back only on result 0
//   SASET    (int32_t axis, double value)            axis -> Value, value -> Vec[0]
//   MOVE     (const TAxisVector& v, bool wait)       Vec, Flag
//   MOVEM    (const TAxisVector& v, bool wait, const TAxisFlags& axes)
//                                                    Vec, Flag, AxisMask
//   SAMOVE   (int32_t axis, double value, bool wait) Value, Vec[0], Flag
//   ISET     (int32_t n)                             n -> Index
//   IGET     (int32_t& n)                            Index -> n
//   IGET0    (int32_t& n)                            copied back only on result 0
//   PASET    (const TAxisIntVector& v)               Par1..Par4
//   PAGET    (TAxisIntVector& v)                     Par1..Par4
//   BSET     (bool on)                               Flag
//   BGET     (bool& on)                              Flag
//   TGET     (std::string& text)                     Text
//   TGET0    (std::string& text)                     copied back only on result 0
//   ACT      ()
//   DSET     (double v)                              Vec[0]
//   DGET     (double& v)                             Vec[0]
//   CALIB    ()                                      Flag := CalibRMIfRequired
//   JOYON    (bool first, bool second)               Index := 4 / 2 / 1
//   IDXFLAG  (int32_t index, bool on)                Index, Flag
//   IDXPAR   (int32_t index, int32_t value)          Index, Par1
//   AIN      (int32_t channel, int32_t& value)       Index, Par1 (<- only on 0)
//   IDXPARGET(int32_t& index, int32_t& value)        Index, Par1 <-
//   LIMSET   (int32_t axis, double min, double max)  Value, Vec[0], Vec[1]
//   LIMGET   (int32_t axis, double& min, double& max)
//   LCSET    (int32_t axis, bool on)                 Value, Flag
//   LCGET    (int32_t axis, bool& on)                Value, Flag <-
//   AIN2     (int32_t& a, int32_t& b, int32_t& c)    Par1..Par3 <-
//   SENDSTR  (const std::string& command, std::string& reply, bool readReply,
//             int32_t timeoutMs)                     Text <->, Flag, Index
//   DIGDIST  (int32_t index, bool on, double distance, int32_t axis)
//                                                    Index, Flag, Vec[0], Value
//   POSSA    (int32_t axis, double& pos)             Value, Vec[0] <-
//   POSEX    (TAxisVector& pos, bool encoder)        Vec <-, Flag
//   FACMODE  (bool mode, const TAxisVector& factors) Flag, Vec
//   CORRON   (const std::string& fileName)           Flag := true, Text
//   CORROFF  ()                                      Flag := false
//   TRGSET   (int32_t axis, int32_t mode, int32_t signal, double distance)
//                                                    Value, Index, Par1, Vec[0]
//   TRGGET   (int32_t& axis, int32_t& mode, int32_t& signal, double& distance)
//   TVRPULSE (int32_t axis, bool positive)           Value, Flag
//   SNPSET   (bool first, bool second)               Flag, Index
//   SNPGET   (int32_t& first, int32_t& second)       Par1, Par2 <-
//   SNPARR   (int32_t index, TAxisVector& pos)       Index, Vec <-
//   CONFIG   (uint8_t* buffer, int32_t size, int32_t& count)
//                                                    Buffer, Par1, Par2 <-
//   EEGET    (int32_t address, int32_t& value)       Par1, Par2 <-
//   EESET    (int32_t address, int32_t value)        Par1, Par2
//   VLVSET   (int32_t level, double v1, double v2)   Index, Vec[0], Vec[1]
//   VLVGET   (int32_t level, double& v1, double& v2)
//   IDXDSET  (int32_t index, double v)               Index, Vec[0]
//   IDXDGET  (int32_t index, double& v)              Index, Vec[0] <-
//   OSZCHSET (int32_t channel, int32_t signal, int32_t axis)  Index, Par1, Value
//   OSZCHGET (int32_t channel, int32_t& signal, int32_t& axis)
//   MOVEEX   (const TAxisVector& target, bool wait, bool relative, int32_t count)
//                                                    Vec, Flag, Index, Value
//   WAITSTOP (int32_t mask, int32_t timeoutMs, bool& stopped)  Index, Par1, Flag <-
//   READCP   ()                                      the API object's ControlPars <-
//   TIMEOUTS (int32_t answerMs, int32_t moveMs, int32_t calibMs)  Par1..Par3
//   BOUT     (bool& started)                         Flag <- (a setter that reports)
//   JOYOFF   ()                                      Index := 0 (joystick, hand wheel off)
//   STOPAX   ()                                      stop; the thread reads the status report
//   RETRY    (bool on)                               Flag; the thread's own retry switch too
//   FLUSH    (int32_t mode)                          Index; the transport's Flush
#pragma once

// X(shape, name, number)
#define ORTAX_VANTIK_COMMANDS(X)                      \
  X(MOVE, MoveAbs, 1)                                 \
  X(MOVEM, MoveAbs, 1)                                \
  X(MOVE, MoveRel, 2)                                 \
  X(MOVEM, MoveRel, 2)                                \
  X(MOVE, MoveAbsTVRO, 129)                           \
  X(MOVE, MoveRelTVRO, 130)                           \
  X(CALIB, Calibrate, 3)                              \
  X(CALIB, RMeasure, 4)                               \
  X(VSET, SetPitch, 5)                                \
  X(VGET, GetPitch, 421)                              \
  X(VSET, SetTVROutPitch, 123)                        \
  X(VGET, GetTVROutPitch, 523)                        \
  X(VSET, SetPos, 6)                                  \
  X(VGET0, GetPos, 403)                               \
  X(VSET, SetPosTVRO, 128)                            \
  X(VGET0, GetPosTVRO, 528)                           \
  X(ISET, SetActiveAxes, 7)                           \
  X(IGET, GetActiveAxes, 425)                         \
  X(ISET, SetSwChange, 183)                           \
  X(IGET, GetSwChange, 575)                           \
  X(ISET, SetAutoLimitAfterCalibRM, 120)              \
  X(IGET, GetAutoLimitAfterCalibRM, 520)              \
  X(ISET, ClearPos, 115)                              \
  X(VSET, SetVel, 8)                                  \
  X(SASET, SetVelSingleAxis, 31)                      \
  X(VGET, GetVel, 422)                                \
  X(VSET, SetAccel, 9)                                \
  X(SASET, SetAccelSingleAxis, 32)                    \
  X(VGET, GetAccel, 423)                              \
  X(VGET, GetAccelJerk, 570)                          \
  X(VGET, GetDecelJerk, 571)                          \
  X(VSET, SetStopDecelJerk, 182)                      \
  X(VGET, GetStopDecelJerk, 574)                      \
  X(VSET, SetCalibRMVel, 178)                         \
  X(VGET, GetCalibRMVel, 568)                         \
  X(VSET, SetCalibRMAccel, 177)                       \
  X(VGET, GetCalibRMAccel, 566)                       \
  X(VGET, GetCalibRMJerk, 567)                        \
  X(VSET, SetCalibRMBackSpeed, 179)                   \
  X(VGET, GetCalibRMBackSpeed, 569)                   \
  X(VSET, SetDeceleration, 153)                       \
  X(SASET, SetDecelSingleAxis, 154)                   \
  X(VGET, GetDeceleration, 553)                       \
  X(VSET, SetVelTVRO, 124)                            \
  X(SASET, SetVelSingleAxisTVRO, 126)                 \
  X(VGET, GetVelTVRO, 524)                            \
  X(VSET, SetAccelTVRO, 125)                          \
  X(SASET, SetAccelSingleAxisTVRO, 127)               \
  X(VGET, GetAccelTVRO, 525)                          \
  X(VSET, SetReduction, 10)                           \
  X(VGET, GetReduction, 424)                          \
  X(ISET, SetDelay, 12)                               \
  X(IGET, GetDelay, 426)                              \
  X(PASET, SetSwitchPolarity, 13)                     \
  X(PASET, SetSwitchActive, 14)                       \
  X(PAGET, GetSwitchPolarity, 431)                    \
  X(PAGET, GetSwitchActive, 432)                      \
  X(JOYON, SetJoystickOn, 15)                         \
  X(JOYOFF, SetJoystickOff, 15)                          \
  X(IGET, GetJoystick, 427)                           \
  X(ACT, SoftwareReset, 16)                           \
  X(IDXFLAG, SetDigitalOutput, 17)                    \
  X(ISET, SetDigitalOutputs, 97)                      \
  X(IGET0, GetDigitalInputs, 401)                     \
  X(IDXPAR, SetAnalogOutput, 19)                      \
  X(AIN, GetAnalogInput, 402)                         \
  X(LIMSET, SetLimit, 21)                             \
  X(LIMGET, GetLimit, 429)                            \
  X(LCSET, SetLimitControl, 22)                       \
  X(LCGET, GetLimitControl, 428)                      \
  X(TGET0, GetStatus, 404)                            \
  X(TGET0, GetStatusTVRO, 526)                        \
  X(IGET0, GetEncoderMask, 405)                       \
  X(STOPAX, StopAxes, 26)                                \
  X(SAMOVE, MoveRelSingleAxis, 28)                    \
  X(SAMOVE, MoveAbsSingleAxis, 29)                    \
  X(IDXFLAG, MoveSequence, 186)                       \
  X(SAMOVE, MoveRelTVROSingleAxis, 131)               \
  X(SAMOVE, MoveAbsTVROSingleAxis, 132)               \
  X(VSET, SetMotorCurrent, 30)                        \
  X(VGET, GetMotorCurrent, 430)                       \
  X(ISET, CalibrateEx, 33)                            \
  X(ISET, RMeasureEx, 34)                             \
  X(AIN2, GetAnalogInputs2, 406)                      \
  X(SENDSTR, SendString, 36)                          \
  X(BSET, SetSpeedPoti, 37)                           \
  X(BGET, GetSpeedPoti, 437)                          \
  X(PASET, SetTVRMode, 38)                            \
  X(PAGET, GetTVRMode, 438)                           \
  X(PASET, SetTVROutMode, 121)                        \
  X(PAGET, GetTVROutMode, 521)                        \
  X(ISET, SetAutoStatus, 39)                          \
  X(TGET, GetStatusAxis, 407)                         \
  X(TGET, GetStatusLimit, 516)                        \
  X(ISET, SetDigIO_Off, 41)                           \
  X(IDXFLAG, SetDigIO_Polarity, 42)                   \
  X(ISET, SetDigIO_EmergencyStop, 43)                 \
  X(DIGDIST, SetDigIO_Distance, 44)                   \
  X(PASET, SetDimensions, 45)                         \
  X(PAGET, GetDimensions, 445)                        \
  X(ACT, MoveRelShort, 46)                            \
  X(VSET, SetEncoderPeriod, 47)                       \
  X(VGET, GetEncoderPeriod, 447)                      \
  X(PASET, SetJoystickDir, 48)                        \
  X(PAGET, GetJoystickDir, 448)                       \
  X(ISET, SetEncoderMask, 49)                         \
  X(VSET, SetGear, 50)                                \
  X(VGET, GetGear, 450)                               \
  X(VSET, SetVelFac, 105)                             \
  X(SASET, SetVelFacSingleAxis, 156)                  \
  X(VGET, GetVelFac, 505)                             \
  X(VSET, SetOutFuncLev, 106)                         \
  X(VGET, GetOutFuncLev, 506)                         \
  X(JOYON, SetHandWheelOn, 51)                        \
  X(JOYOFF, SetHandWheelOff, 51)                         \
  X(IGET, GetHandWheel, 451)                          \
  X(VSET, SetFactorTVR, 58)                           \
  X(VGET, GetFactorTVR, 458)                          \
  X(PASET, SetTVROutResolution, 122)                  \
  X(PAGET, GetTVROutResolution, 522)                  \
  X(VSET, SetTargetWindow, 52)                        \
  X(VGET, GetTargetWindow, 452)                       \
  X(PASET, SetGearDenominator, 180)                   \
  X(PAGET, GetGearDenominator, 572)                   \
  X(PASET, SetGearNumerator, 181)                     \
  X(PAGET, GetGearNumerator, 573)                     \
  X(PASET, SetController, 53)                         \
  X(ISET, SetControllerCall, 54)                      \
  X(VSET, SetControllerSteps, 55)                     \
  X(VSET, SetControllerFactor, 56)                    \
  X(ISET, SetControllerTWDelay, 57)                   \
  X(PAGET, GetController, 453)                        \
  X(IGET, GetControllerCall, 454)                     \
  X(VGET, GetControllerSteps, 455)                    \
  X(VGET, GetControllerFactor, 456)                   \
  X(IGET, GetControllerTWDelay, 457)                  \
  X(ISET, ClearEncoder, 136)                          \
  X(VGET, GetEncoder, 527)                            \
  X(ACT, SetCtrFastMoveOn, 133)                       \
  X(ACT, SetCtrFastMoveOff, 134)                      \
  X(BGET, GetCtrFastMove, 529)                        \
  X(ACT, ClearCtrFastMoveCounter, 135)                \
  X(PAGET, GetCtrFastMoveCounter, 530)                \
  X(PASET, SetEncoderRefSignal, 59)                   \
  X(PAGET, GetEncoderRefSignal, 459)                  \
  X(BSET, SetEncoderPosition, 60)                     \
  X(BGET, GetEncoderPosition, 460)                    \
  X(TGET, GetVersionStr, 408)                         \
  X(TGET, GetVersionStrDet, 409)                      \
  X(TGET, GetVersionStrInfo, 515)                     \
  X(IGET, GetError, 410)                              \
  X(POSSA, GetPosSingleAxis, 411)                     \
  X(VSET, SetDistance, 65)                            \
  X(VGET, GetDistance, 465)                           \
  X(POSEX, GetPosEx, 412)                             \
  X(FACMODE, SetFactorMode, 67)                       \
  X(CORRON, SetCorrTblOn, 68)                         \
  X(CORROFF, SetCorrTblOff, 68)                       \
  X(ISET, SetXYAxisComp, 69)                          \
  X(IGET, GetXYAxisComp, 469)                         \
  X(BSET, SetTrigger, 70)                             \
  X(TRGSET, SetTriggerPar, 71)                        \
  X(BGET, GetTrigger, 470)                            \
  X(TRGGET, GetTriggerPar, 471)                       \
  X(ISET, SetTrigCount, 139)                          \
  X(IGET, GetTrigCount, 439)                          \
  X(TVRPULSE, SetTVRInPulse, 138)                     \
  X(BSET, SetSnapshot, 72)                            \
  X(SNPSET, SetSnapshotPar, 73)                       \
  X(BGET, GetSnapshot, 472)                           \
  X(SNPGET, GetSnapshotPar, 473)                      \
  X(ISET, SetSnapshotFilter, 137)                     \
  X(IGET, GetSnapshotFilter, 531)                     \
  X(IGET, GetSnapshotCount, 413)                      \
  X(VGET, GetSnapshotPos, 414)                        \
  X(ISET, SetControllerTimeout, 76)                   \
  X(IGET, GetControllerTimeout, 476)                  \
  X(ISET, SetEncoderActive, 77)                       \
  X(IGET, GetEncoderActive, 477)                      \
  X(IGET, GetSwitches, 415)                           \
  X(CONFIG, GetConfig, 416)                           \
  X(TGET, GetSerialNr, 417)                           \
  X(VSET, SetCalibOffset, 81)                         \
  X(VGET, GetCalibOffset, 481)                        \
  X(VSET, SetRMOffset, 82)                            \
  X(VGET, GetRMOffset, 482)                           \
  X(ISET, SetCalibBackSpeed, 107)                     \
  X(IGET, GetCalibBackSpeed, 507)                     \
  X(ISET, SetRefSpeed, 108)                           \
  X(IGET, GetRefSpeed, 508)                           \
  X(SNPARR, GetSnapshotPosArray, 418)                 \
  X(PASET, SetAxisDirection, 84)                      \
  X(PAGET, GetAxisDirection, 484)                     \
  X(PASET, SetCalibrateDir, 85)                       \
  X(PAGET, GetCalibrateDir, 485)                      \
  X(ACT, VantikSave, 86)                              \
  X(ISET, SetBPZ, 87)                                 \
  X(IGET, GetBPZ, 487)                                \
  X(DSET, SetBPZTrackballFactor, 88)                  \
  X(DGET, GetBPZTrackballFactor, 488)                 \
  X(VSET, SetBPZTrackballBackLash, 89)                \
  X(VGET, GetBPZTrackballBackLash, 489)               \
  X(IDXDSET, SetBPZJoyspeed, 90)                      \
  X(IDXDGET, GetBPZJoyspeed, 490)                     \
  X(ISET, SetJoystickWindow, 91)                      \
  X(IGET, GetJoystickWindow, 491)                     \
  X(READCP, ReadControlPars, 92)                      \
  X(PASET, SetCurrentDelay, 93)                       \
  X(PAGET, GetCurrentDelay, 493)                      \
  X(MOVEEX, MoveEx, 94)                               \
  X(WAITSTOP, WaitForAxisStop, 95)                    \
  X(SENDSTR, SendStringPosCmd, 96)                    \
  X(ISET, SetDigitalOutputsE, 98)                     \
  X(IGET, GetDigitalInputsE, 419)                     \
  X(IGET, GetSecurityStatus, 517)                     \
  X(IGET, GetSecurityErr, 518)                        \
  X(RETRY, EnableCommandRetry, 100)                    \
  X(TIMEOUTS, SetCommandTimeout, 101)                 \
  X(IDXPAR, SetExtValue, 102)                         \
  X(FLUSH, FlushBuffer, 103)                           \
  X(EEGET, GetEEPRomValue, 420)                       \
  X(EESET, SetEEPRomValue, 104)                       \
  X(BSET, SetPowerAmplifier, 109)                     \
  X(BGET, GetPowerAmplifier, 509)                     \
  X(BSET, SetMotorTablePatch, 110)                    \
  X(BGET, GetMotorTablePatch, 510)                    \
  X(BSET, SetJoystickFilter, 111)                     \
  X(BGET, GetJoystickFilter, 511)                     \
  X(VLVSET, SetVLevel, 112)                           \
  X(VLVGET, GetVLevel, 512)                           \
  X(BSET, SetStopPolarity, 113)                       \
  X(BGET, GetStopPolarity, 513)                       \
  X(VSET, SetStopAccel, 114)                          \
  X(VGET, GetStopAccel, 514)                          \
  X(VSET, SetDigJoySpeed, 119)                        \
  X(VGET, GetDigJoySpeed, 519)                        \
  X(BSET, JoyChangeAxis, 140)                         \
  X(BGET, GetJoyChangeAxis, 532)                      \
  X(ACT, SetDigJoyOff, 157)                           \
  X(IDXPAR, SetOsziTrigMode, 141)                     \
  X(IDXPARGET, GetOsziTrigMode, 533)                  \
  X(ISET, SetOsziDataSize, 142)                       \
  X(IGET, GetOsziDataSize, 534)                       \
  X(ACT, OsziReset, 143)                              \
  X(ACT, SetOsziOn, 144)                              \
  X(ACT, SetOsziOff, 145)                             \
  X(BOUT, SetOsziRecordOn, 146)                       \
  X(IGET, GetOsziStatus, 535)                         \
  X(ISET, SetOsziPreTrigDataSize, 147)                \
  X(IGET, GetOsziPreTrigDataSize, 536)                \
  X(DSET, SetOsziTriggerLevel, 185)                   \
  X(DGET, GetOsziTriggerLevel, 576)                   \
  X(IDXDGET, GetOsziChanScaler, 577)                  \
  X(ISET, SetOsziPrescale, 149)                       \
  X(IGET, GetOsziPrescale, 538)                       \
  X(OSZCHSET, SetOsziChanelSignal, 150)               \
  X(OSZCHGET, GetOsziChanelSignal, 539)               \
  X(ISET, ConfigMaxAxes, 155)

// C++ parameter list of each shape.
#define ORTAX_PARAMS_VSET const TAxisVector &v
#define ORTAX_PARAMS_VGET TAxisVector &v
#define ORTAX_PARAMS_VGET0 TAxisVector &v
#define ORTAX_PARAMS_SASET int32_t axis, double value
#define ORTAX_PARAMS_MOVE const TAxisVector &v, bool wait
#define ORTAX_PARAMS_MOVEM const TAxisVector &v, bool wait, const TAxisFlags &axes
#define ORTAX_PARAMS_SAMOVE int32_t axis, double value, bool wait
#define ORTAX_PARAMS_ISET int32_t n
#define ORTAX_PARAMS_IGET int32_t &n
#define ORTAX_PARAMS_IGET0 int32_t &n
#define ORTAX_PARAMS_PASET const TAxisIntVector &v
#define ORTAX_PARAMS_PAGET TAxisIntVector &v
#define ORTAX_PARAMS_BSET bool on
#define ORTAX_PARAMS_BGET bool &on
#define ORTAX_PARAMS_TGET std::string &text
#define ORTAX_PARAMS_TGET0 std::string &text
#define ORTAX_PARAMS_ACT
#define ORTAX_PARAMS_DSET double v
#define ORTAX_PARAMS_DGET double &v
#define ORTAX_PARAMS_CALIB
#define ORTAX_PARAMS_JOYON bool first, bool second
#define ORTAX_PARAMS_IDXFLAG int32_t index, bool on
#define ORTAX_PARAMS_IDXPAR int32_t index, int32_t value
#define ORTAX_PARAMS_AIN int32_t channel, int32_t &value
#define ORTAX_PARAMS_IDXPARGET int32_t &index, int32_t &value
#define ORTAX_PARAMS_LIMSET int32_t axis, double min, double max
#define ORTAX_PARAMS_LIMGET int32_t axis, double &min, double &max
#define ORTAX_PARAMS_LCSET int32_t axis, bool on
#define ORTAX_PARAMS_LCGET int32_t axis, bool &on
#define ORTAX_PARAMS_AIN2 int32_t &a, int32_t &b, int32_t &c
#define ORTAX_PARAMS_SENDSTR \
  const std::string &command, std::string &reply, bool readReply, int32_t timeoutMs
#define ORTAX_PARAMS_DIGDIST int32_t index, bool on, double distance, int32_t axis
#define ORTAX_PARAMS_POSSA int32_t axis, double &pos
#define ORTAX_PARAMS_POSEX TAxisVector &pos, bool encoder
#define ORTAX_PARAMS_FACMODE bool mode, const TAxisVector &factors
#define ORTAX_PARAMS_CORRON const std::string &fileName
#define ORTAX_PARAMS_CORROFF
#define ORTAX_PARAMS_TRGSET int32_t axis, int32_t mode, int32_t signal, double distance
#define ORTAX_PARAMS_TRGGET int32_t &axis, int32_t &mode, int32_t &signal, double &distance
#define ORTAX_PARAMS_TVRPULSE int32_t axis, bool positive
#define ORTAX_PARAMS_SNPSET bool first, bool second
#define ORTAX_PARAMS_SNPGET int32_t &first, int32_t &second
#define ORTAX_PARAMS_SNPARR int32_t index, TAxisVector &pos
#define ORTAX_PARAMS_CONFIG uint8_t *buffer, int32_t size, int32_t &count
#define ORTAX_PARAMS_EEGET int32_t address, int32_t &value
#define ORTAX_PARAMS_EESET int32_t address, int32_t value
#define ORTAX_PARAMS_VLVSET int32_t level, double v1, double v2
#define ORTAX_PARAMS_VLVGET int32_t level, double &v1, double &v2
#define ORTAX_PARAMS_IDXDSET int32_t index, double v
#define ORTAX_PARAMS_IDXDGET int32_t index, double &v
#define ORTAX_PARAMS_OSZCHSET int32_t channel, int32_t signal, int32_t axis
#define ORTAX_PARAMS_OSZCHGET int32_t channel, int32_t &signal, int32_t &axis
#define ORTAX_PARAMS_MOVEEX const TAxisVector &target, bool wait, bool relative, int32_t count
#define ORTAX_PARAMS_WAITSTOP int32_t mask, int32_t timeoutMs, bool &stopped
#define ORTAX_PARAMS_READCP
#define ORTAX_PARAMS_TIMEOUTS int32_t answerMs, int32_t moveMs, int32_t calibMs
#define ORTAX_PARAMS_BOUT bool &started
#define ORTAX_PARAMS_JOYOFF
#define ORTAX_PARAMS_STOPAX
#define ORTAX_PARAMS_RETRY bool on
#define ORTAX_PARAMS_FLUSH int32_t mode

// Every shape, for the enum TCmdShape.
#define ORTAX_VANTIK_SHAPES(S)                                                              \
  S(VSET) S(VGET) S(VGET0) S(SASET) S(MOVE) S(MOVEM) S(SAMOVE) S(ISET) S(IGET) S(IGET0)     \
  S(PASET) S(PAGET) S(BSET) S(BGET) S(TGET) S(TGET0) S(ACT) S(DSET) S(DGET) S(CALIB)        \
  S(JOYON) S(IDXFLAG) S(IDXPAR) S(AIN) S(IDXPARGET) S(LIMSET) S(LIMGET) S(LCSET) S(LCGET)   \
  S(AIN2) S(SENDSTR) S(DIGDIST) S(POSSA) S(POSEX) S(FACMODE) S(CORRON) S(CORROFF) S(TRGSET) \
  S(TRGGET) S(TVRPULSE) S(SNPSET) S(SNPGET) S(SNPARR) S(CONFIG) S(EEGET) S(EESET) S(VLVSET) \
  S(VLVGET) S(IDXDSET) S(IDXDGET) S(OSZCHSET) S(OSZCHGET) S(MOVEEX) S(WAITSTOP) S(READCP)   \
  S(TIMEOUTS) S(BOUT) S(JOYOFF) S(STOPAX) S(RETRY) S(FLUSH)
