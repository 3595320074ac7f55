! kt38if -- Fortran interface to the gas-mixture property routines.
!
! Every argument is passed by address, as Fortran does anyway; counts,
! positions and the flag are 64-bit integers, reals are 64-bit.  Positions
! count from 1, as Fortran arrays do.  The slots a routine never dereferences
! are assumed-type, so any variable may be passed there.  The full contract
! of each routine is in kt38if.h.
!
!   use kt38if
!   real(c_double)     :: rvars(4) = [300d0, 0d0, 0.79d0, 0.21d0]   ! T, unused, x1, x2
!   real(c_double)     :: rprops(1)
!   integer(c_int64_t) :: nspec = 2, ivptr(3) = [1, 2, 3], ipptr = 1
!   call kt38if_pugvisc(rvars, nspec, rprops, nspec, ivptr, ipptr, nspec)
module kt38if
  use, intrinsic :: iso_c_binding, only: c_double, c_int64_t
  implicit none
  private
  public :: c_double, c_int64_t
  public :: kt38if_pumolwts, kt38if_puavmolw, kt38if_pugenthm, kt38if_pughcapmcv, kt38if_pugvisc

  interface
    ! Molecular weights [g/mol] of species 1..nspec into rprops(ipptr), rprops(ipptr+1), ...
    subroutine kt38if_pumolwts(unused1, unused2, rprops, nspec, unused5, ipptr, unused7) &
        bind(C, name='KT38IF_PUMOLWTS')
      import :: c_double, c_int64_t
      type(*), intent(in) :: unused1, unused2, unused5, unused7
      real(c_double), intent(inout) :: rprops(*)
      integer(c_int64_t), intent(in) :: nspec, ipptr
    end subroutine kt38if_pumolwts

    ! Mean molecular weight [g/mol] of the fractions rvars(ixptr..) into
    ! rprops(ipptr); iflag is set to 1.
    subroutine kt38if_puavmolw(rvars, nspec, rprops, unused4, ixptr, ipptr, iflag) &
        bind(C, name='KT38IF_PUAVMOLW')
      import :: c_double, c_int64_t
      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ixptr, ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4
      integer(c_int64_t), intent(out) :: iflag
    end subroutine kt38if_puavmolw

    ! Molar enthalpy [kJ/mol] from 273.15 K: temperature rvars(ivptr(1)),
    ! fractions rvars(ivptr(3)..), result rprops(ipptr).
    subroutine kt38if_pugenthm(rvars, nspec, rprops, unused4, ivptr, ipptr, unused7) &
        bind(C, name='KT38IF_PUGENTHM')
      import :: c_double, c_int64_t
      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ivptr(3), ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4, unused7
    end subroutine kt38if_pugenthm

    ! Molar heat capacity [kJ/(mol*K)], arguments as kt38if_pugenthm.
    subroutine kt38if_pughcapmcv(rvars, nspec, rprops, unused4, ivptr, ipptr, unused7) &
        bind(C, name='KT38IF_PUGHCAPMCV')
      import :: c_double, c_int64_t
      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ivptr(3), ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4, unused7
    end subroutine kt38if_pughcapmcv

    ! Viscosity [Pa*s], arguments as kt38if_pugenthm.
    subroutine kt38if_pugvisc(rvars, nspec, rprops, unused4, ivptr, ipptr, unused7) &
        bind(C, name='KT38IF_PUGVISC')
      import :: c_double, c_int64_t
      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ivptr(3), ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4, unused7
    end subroutine kt38if_pugvisc
  end interface
end module kt38if
